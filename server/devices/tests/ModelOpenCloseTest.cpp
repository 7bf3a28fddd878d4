// Every model whose class makes a device on in-memory ports is opened, run, closed and
// closed again, with a client mapped, to catch faults in the teardown of each driver.
#include "server/devices/DeviceClassRegistry.h"
#include "server/devices/tests/TrovexTestSupport.h"

#include "server/app/QuorvelAppImpl.h"
#include "testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

using namespace TrovexTest;

namespace {

const std::vector<std::unique_ptr<IDeviceClass>>& Classes()
{
    static const auto classes = DeviceClassRegistry::CreateClasses();
    return classes;
}

class EveryModel : public ::testing::TestWithParam<std::size_t> {};

std::string ModelName(const ::testing::TestParamInfo<std::size_t>& info)
{
    std::string name = std::to_string(info.param) + "_";
    for (const char c : Classes()[info.param]->GetName())
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace

TEST_P(EveryModel, OpensClosesAndClosesAgain)
{
    const IDeviceClass& model = *Classes()[GetParam()];
    Testing::TempHomeAndRoot home;
    // Handshakes wait for replies that never come: the waits pass at once.
    Testing::FakeClock clock;
    Client client;
    Ports ports;
    std::unique_ptr<QuorvelDevice> device(model.CreateDevice(ports.Instance(model), Server(), App().GetViewWindow()));
    if (!device)
        GTEST_SKIP() << model.GetName() << " has no driver yet";
    device->Open();
    device->CreateMapping(client.get());
    ports.input->Inject({0xB0, 0x01, 0x40});
    for (int tick = 0; tick < 20; ++tick) {
        device->ProcessInput();
        device->UpdateAndOutput(5);
    }
    device->Close(true);
    EXPECT_FALSE(ports.output->Messages().empty()) << "the closing messages went out";
    device->Close(true);
    device->Close(false);
    device.reset();
}

INSTANTIATE_TEST_SUITE_P(Registry, EveryModel, ::testing::Range<std::size_t>(0, Classes().size()), ModelName);
