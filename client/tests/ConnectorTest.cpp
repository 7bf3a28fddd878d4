// The connector's status table: each case installs one library (or none) at the fixed
// path under a system root of its own and connects in a child process, since a process
// keeps the library it opened.
#include "ChildProcess.h"
#include "RecordingClient.h"
#include "SDK/ClientLib/ClientConnector.h"
#include "SDK/ClientLib/DummyConnection.h"
#include "SDK/include/Connection.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace {

using ClientTests::RunInChild;

const std::string kLibrary =
    "Applications/QuorvelServer.app/Contents/Resources/QuorvelClient.bundle/Contents/MacOS/QuorvelClient";

struct StatusCase {
    const char* what;
    const char* library;  // null: nothing at the fixed path; "" a file that is no library
    QuorvelConnectionStatus status;
    int creates;          // calls of DLLCreate
    bool libraryConnection;
};

const StatusCase kCases[] = {
    {"no library", nullptr, QUORVEL_NO_LIBRARY, 0, false},
    {"a file that does not load", "", QUORVEL_LIBRARY_TOO_OLD, 0, false},
    {"no DLLGetVersion", STUB_noversion, QUORVEL_LIBRARY_TOO_OLD, 0, false},
    {"version 9", STUB_v9, QUORVEL_LIBRARY_TOO_OLD, 0, false},
    {"version 11", STUB_v11, QUORVEL_LIBRARY_TOO_NEW, 0, false},
    {"no DLLCreate", STUB_nocreate, QUORVEL_CREATE_FAILED, 0, false},
    {"DLLCreate gives nothing", STUB_createnull, QUORVEL_CREATE_FAILED, 1, false},
    {"a good library", STUB_good, QUORVEL_CONNECTED, 1, true},
};

class ConnectorStatus : public ::testing::TestWithParam<StatusCase> {};

// The library as the connector loaded it, for the stubs' counters.
int StubCounter(const std::string& library, const char* name)
{
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return -1;
    auto counter = reinterpret_cast<int (*)()>(dlsym(handle, name));
    const int count = counter ? counter() : -1;
    dlclose(handle);
    return count;
}

} // namespace

TEST_P(ConnectorStatus, ConnectAnswersWithTheStatusOfWhatLiesAtTheFixedPath)
{
    const StatusCase& c = GetParam();
    RunInChild([&] {
        Testing::TempHomeAndRoot root;
        const std::string library = root.Root() + "/" + kLibrary;
        if (c.library != nullptr) {
            std::filesystem::create_directories(std::filesystem::path(library).parent_path());
            if (*c.library == '\0')
                root.Folder().WriteFile("root/" + kLibrary, "not a shared object");
            else
                std::filesystem::copy_file(c.library, library);
        }
        ClientTests::RecordingClient client;
        QuorvelConnectionStatus status = QuorvelConnectionStatus(-1);
        Quorvel::Connection* connection = Quorvel::Connect(&client, &status);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(connection->Learn(), c.libraryConnection) << "the stub's connection says it learns";
        if (c.library != nullptr && *c.library != '\0') {
            EXPECT_EQ(StubCounter(library, "StubCreates"), c.creates);
            Quorvel::Disconnect(connection);
            EXPECT_EQ(StubCounter(library, "StubDestroys"), c.libraryConnection ? 1 : 0)
                << "only the library's own connection goes back to DLLDestroy";
        }
        // The same again, without a status to report.
        Quorvel::Connection* again = Quorvel::Connect(&client, nullptr);
        EXPECT_NE(again, nullptr);
        Quorvel::Disconnect(again);
    });
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectorStatus, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return ClientTests::TestName(info.param.what); });

TEST(Connector, TheDoNothingConnectionIsHarmlessAndSaysNo)
{
    RunInChild([] {
        Testing::TempHomeAndRoot root;
        ClientTests::RecordingClient client;
        Quorvel::Connection* connection = Quorvel::Connect(&client, nullptr);
        ASSERT_NE(dynamic_cast<DummyConnection*>(connection), nullptr);
        EXPECT_EQ(Quorvel::Connect(&client, nullptr), connection) << "one shared do-nothing connection";

        EXPECT_TRUE(connection->Initialize());
        connection->Update();
        connection->SendEvent(3, true);
        connection->SendTransport(TRANSPORT_PLAY, 1.0f);
        connection->ParamInfoChanged(0);
        connection->ParamCountChanged();
        connection->SaveInstanceGUID(Quorvel::GUID::Create());
        connection->LoadInstanceGUID(Quorvel::GUID::Create());
        connection->EnableQuorvel(true);
        connection->EnableLearn(true, true);
        connection->ToggleLearn(false);
        connection->InstanceNameChanged();
        connection->SetAutoFocus();
        connection->ReloadAllDefaultMappings();
        connection->ClientInfoChanged();
        EXPECT_FALSE(connection->SaveMappingAs("/tmp/x.quorvel"));
        EXPECT_FALSE(connection->LoadMapping("/tmp/x.quorvel"));
        EXPECT_FALSE(connection->Learn());
        EXPECT_FALSE(connection->Clear());
        EXPECT_FALSE(connection->Quorvel());
        EXPECT_FALSE(connection->LearnOnce());
        EXPECT_FALSE(connection->ClearOnce());
        EXPECT_EQ(connection->GetLastEventTime(), 0u);

        Quorvel::Disconnect(connection);
        Quorvel::Disconnect(nullptr);
        EXPECT_TRUE(connection->Initialize()) << "giving it back destroys nothing";
    });
}
