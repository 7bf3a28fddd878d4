#pragma once
// For the end-to-end tests: on a failure, what the programs printed up to it and the
// server's log, written when the report goes out of scope. The test's waits that can end
// the test early are assertions, so that the report comes before the test's time runs out.
#include "EndToEndSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace EndToEnd {

class FailureReport {
public:
    FailureReport(const System& system, const std::unique_ptr<Controller>& controller,
                  const std::unique_ptr<Program>& client)
        : system(system), controller(controller), client(client)
    {
    }
    ~FailureReport()
    {
        if (!::testing::Test::HasFailure())
            return;
        std::fprintf(stderr, "--- the controller printed\n%s--- the client printed\n%s--- the server's log\n%s",
                     controller ? controller->Process().Output().c_str() : "", client ? client->Output().c_str() : "",
                     system.ServerLog().c_str());
    }
    FailureReport(const FailureReport&) = delete;
    FailureReport& operator=(const FailureReport&) = delete;

private:
    const System& system;
    const std::unique_ptr<Controller>& controller;
    const std::unique_ptr<Program>& client;
};

} // namespace EndToEnd
