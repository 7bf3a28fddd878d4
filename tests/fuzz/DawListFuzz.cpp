// The list of supported DAWs ("daws.xml" in the server's resources), which the setup's
// DAW detector reads at every scan, with a few DAWs installed for it to find.
#include "FuzzSupport.h"
#include "shell/DiskScan.h"

#include <cstdint>
#include <string>

namespace {

void InstallApp(const std::string& name, const std::string& id, const std::string& version)
{
    const std::string plist =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + id +
        "</string><key>CFBundleShortVersionString</key><string>" + version + "</string></dict></plist>";
    Fuzz::WriteSystemInput("Applications/" + name + ".app/Contents/Info.plist",
                           reinterpret_cast<const std::uint8_t*>(plist.data()), plist.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InstallApp("Pro Tools", "org.quorvel.daw.protools", "11.0.2");
    InstallApp("Cubase", "org.quorvel.daw.cubase", "7.5");
    InstallApp("Live", "org.quorvel.daw.live", "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::WriteSystemInput("Applications/QuorvelServer.app/Contents/Resources/daws.xml", data, size);
    DiskScan& scan = DiskScan::sharedManager();
    if (const std::vector<DawInfo>* daws = scan.scanForDAWs("daws.xml"))
        for (const DawInfo& daw : *daws)
            DiskScan::isProTools11andHigher(daw.appName);
    return 0;
}
