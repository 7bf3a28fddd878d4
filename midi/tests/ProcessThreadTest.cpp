#include "midi/ProcessThread.h"
#include "platform/core/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class Worker : public Process::Thread {
public:
    std::thread::id bodyThread, completionThread;
    bool bodyDone = false;
    bool completionSawBody = false;

protected:
    void RunThread() override
    {
        bodyThread = std::this_thread::get_id();
        bodyDone = true;
    }
    void OnCompletion() override
    {
        completionThread = std::this_thread::get_id();
        completionSawBody = bodyDone;
        Platform::RunLoop::Current().Stop();
    }
};

} // namespace

TEST(ProcessThread, TheEndOfTheBodyIsReportedOnTheStartingThreadsRunLoop)
{
    Worker worker;
    EXPECT_NE(worker.PortName().find("com.Quorvel.Thread"), std::string::npos);
    ASSERT_EQ(worker.Run(0), 0);
    Platform::RunLoop::Current().Run();
    EXPECT_TRUE(worker.completionSawBody);
    EXPECT_EQ(worker.completionThread, std::this_thread::get_id());
    EXPECT_NE(worker.bodyThread, std::this_thread::get_id());
}

TEST(ProcessThread, WaitingForCompletionWorksWithoutRunningTheLoop)
{
    Worker worker;
    ASSERT_EQ(worker.Run(0), 0);
    worker.WaitForCompletion();
    EXPECT_TRUE(worker.bodyDone);
    EXPECT_EQ(worker.completionThread, std::thread::id()) << "no report until the loop runs";
    Platform::RunLoop::Current().Run();
    EXPECT_TRUE(worker.completionSawBody);
}
