// The RTAS client against fake routines of a real plug-in: value conversion, the bypass
// control, the echo countdown, its type text and the private chunk's data.
#include "FakeServer.h"
#include "RTASQuorvelClient/RTASQVClient.h"

#include <gtest/gtest.h>

#include <cstring>

using ClientTests::FakeServer;
using ClientTests::RunInChild;

namespace {

// One write that reached the plug-in. For a bypass call the control is 0 and the value is 1 for
// on.
struct Call {
    std::int32_t selector, control, value;
};
// Global because the fakes are plain function pointers: their lambdas can't capture, so they have
// nowhere else to record.
std::vector<Call> g_Calls;

RealRoutines Routines()
{
    RealRoutines r;
    r.getControlValue = [](Rtas::Key1, Rtas::Key2, std::int32_t, std::int32_t* v) -> Rtas::Result {
        *v = 0;
        return 0;
    };
    r.setControlValue = [](Rtas::Key1, Rtas::Key2, std::int32_t c, std::int32_t v) -> Rtas::Result {
        g_Calls.push_back({Rtas::kSetControlValue, c, v});
        return 0;
    };
    r.updateControlValue = [](Rtas::Key1, Rtas::Key2, std::int32_t c, std::int32_t v) -> Rtas::Result {
        g_Calls.push_back({Rtas::kUpdateControlValue, c, v});
        return 0;
    };
    r.setBypass = [](Rtas::Key1, Rtas::Key2, std::int32_t, bool on) -> Rtas::Result {
        g_Calls.push_back({Rtas::kSetBypass, 0, on});
        return 0;
    };
    return r;
}

// A record with three controls, indexes 0 to 2, which the plug-in's routines know as 1 to 3. Only
// the first name varies, as the bypass case depends on it.
struct Instance {
    explicit Instance(const char* first = "Master Bypass", std::int32_t kind = 3, bool instrument = false)
    {
        for (const char* name : {first, "Gain", "Mix"}) {
            myParamInfo control;
            std::strcpy(control.info.name, name);
            control.info.min = 0;
            control.info.max = 127;
            control.info.step = 1;
            record.params.push_back(control);
        }
        record.key1 = 7;
        record.key2 = 42;
        // The length byte stands in a literal of its own because F is a hex digit: "\x03Foo" would
        // read it as part of the escape.
        const std::uint8_t plugin[] = "\x03" "Foo";
        const std::uint8_t mfr[] = "\x04" "Acme";
        record.client = std::make_unique<RTASQVClient>(record, routines, plugin, 1, 2, 7, mfr, kind, instrument, "");
        // Drops whatever the constructor caused, so that a test counts only its own calls.
        g_Calls.clear();
    }
    // Declared before record, and so destroyed after it: the client inside keeps a reference to
    // these routines.
    RealRoutines routines = Routines();
    InstanceInfo record;
};

} // namespace

TEST(RtasClient, ServerValuesSpanTheWholeControlRange)
{
    RunInChild([] {
        FakeServer server;
        Instance instance;
        RTASQVClient& client = *instance.record.client;
        // The lowest value is written as a subtraction because 2147483648 doesn't fit an int
        // before the minus sign applies.
        const struct {
            float value;
            std::int32_t written;
        } cases[] = {{0.0f, -2147483647 - 1}, {0.5f, 0}, {1.0f, 2147483647}};
        for (const auto& c : cases) {
            g_Calls.clear();
            client.SetParamValue(2, c.value);
            ASSERT_EQ(g_Calls.size(), 2u) << c.value;
            EXPECT_EQ(g_Calls[0].selector, Rtas::kUpdateControlValue);
            EXPECT_EQ(g_Calls[1].selector, Rtas::kSetControlValue);
            // Server index 2 is the plug-in's control 3.
            EXPECT_EQ(g_Calls[1].control, 3);
            EXPECT_EQ(g_Calls[1].value, c.written) << c.value;
        }
        // The range has an even number of values, so 0 lies just beside the exact middle and needs
        // a tolerance.
        EXPECT_NEAR(RTASQVClient::FromControlValue(0), 0.5f, 1e-6);
        g_Calls.clear();
        // Values outside 0..1 and indexes outside 0..2 are dropped, not clamped: no routine may be
        // called.
        for (float outside : {-0.1f, 1.1f})
            client.SetParamValue(1, outside);
        client.SetParamValue(3, 0.5f);
        client.SetParamValue(-1, 0.5f);
        EXPECT_TRUE(g_Calls.empty());
    });
}

TEST(RtasClient, MasterBypassGoesToTheBypassRoutine)
{
    RunInChild([] {
        FakeServer server;
        Instance bypass;
        // 0.3 already switches bypass on, and the single call shows that the control itself isn't
        // written as well.
        bypass.record.client->SetParamValue(0, 0.3f);
        ASSERT_EQ(g_Calls.size(), 1u);
        EXPECT_EQ(g_Calls[0].selector, Rtas::kSetBypass);
        EXPECT_EQ(g_Calls[0].value, 1);

        // The same index under another name is an ordinary control, with an update and a set. The
        // new instance cleared the list, so the count of 2 is its own.
        Instance other("Input");
        other.record.client->SetParamValue(0, 0.0f);
        ASSERT_EQ(g_Calls.size(), 2u);
        EXPECT_EQ(g_Calls[1].selector, Rtas::kSetControlValue);
    });
}

TEST(RtasClient, AServerWriteIsEchoedForTenTicks)
{
    RunInChild([] {
        FakeServer server;
        Instance instance;
        RTASQVClient& client = *instance.record.client;
        client.SetParamValue(1, 0.5f);
        client.Update();
        // A second write during the countdown starts it again at 10 and must not list the control
        // twice.
        client.SetParamValue(1, 0.25f);
        EXPECT_EQ(client.EchoList(), std::vector<int>{1});
        EXPECT_EQ(instance.record.params[1].echo, 10);
        // Nine ticks leave 1 on the countdown, still an echo; the tenth ends it and takes the
        // control off the list.
        for (int tick = 1; tick < 10; ++tick) {
            client.Update();
            EXPECT_TRUE(client.IsEcho(1)) << tick;
        }
        client.Update();
        EXPECT_FALSE(client.IsEcho(1));
        EXPECT_TRUE(client.EchoList().empty());
        EXPECT_FALSE(client.IsEcho(5));
    });
}

TEST(RtasClient, TypeTexts)
{
    RunInChild([] {
        FakeServer server;
        // The instrument flag decides before the kind does; without it only 0 among these kinds
        // gives the TDM text.
        const struct {
            std::int32_t kind;
            bool instrument;
            const char* type;
        } cases[] = {{3, true, "RTAS Inst"}, {7, false, "DAE FX"}, {0, false, "TDM FX"}, {-1, false, "DAE FX"}};
        for (const auto& c : cases) {
            Instance instance("Master Bypass", c.kind, c.instrument);
            char type[1024];
            instance.record.client->GetType(type);
            EXPECT_STREQ(type, c.type);
        }
        Instance instance;
        // The first three words are the manufacturer, product and type key that Instance passed
        // in.
        EXPECT_EQ(instance.record.client->GetGUID(), Quorvel::GUID(1, 2, 7, 0x92070015));
        char name[1024];
        instance.record.client->GetSaveName(name);
        EXPECT_STREQ(name, "Foo");
        Quorvel::ParamInfo info;
        // One past the last of three controls.
        EXPECT_FALSE(instance.record.client->GetParamInfo(3, info));
    });
}
