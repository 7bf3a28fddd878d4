#pragma once
// The DAW detector: one dictionary per DAW found on disk. Finding DAWs by their bundle
// identifiers is not part of this build yet, so a scan finds what the list already holds
// (nothing, unless a test put DAWs there).
//
// Thread contract: main thread only.
#include <string>
#include <vector>

struct DawInfo {
    std::string appPath;               // the application bundle
    std::string appName;               // the name shown
    std::string guid;                  // the client identity text, may be empty
    std::vector<std::string> plugins;  // format words "au", "vst", "vst3", "rtas"
};

class DiskScan {
public:
    static DiskScan& sharedManager();
    // Scans with the named list of supported DAWs; the DAWs found.
    const std::vector<DawInfo>& scanForDAWs(const std::string& dawList);
    const std::vector<DawInfo>& items() const { return m_Items; }
    // "Pro Tools " followed by a decimal digit.
    static bool isProTools11andHigher(const std::string& name);

    // Tests: the DAWs every scan finds from now on.
    void SetItemsForTesting(std::vector<DawInfo> items) { m_Items = std::move(items); }

private:
    DiskScan() = default;
    std::vector<DawInfo> m_Items;
};
