#pragma once
// The DAW detector: reads the list of supported DAWs ("daws.xml" in the server's
// resources), finds each DAW's application by its bundle identifier, keeps those whose
// version lies in the range the list allows, and gives one dictionary per DAW found.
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
    // Scans anew (the argument is not used); null when the list cannot be read or its
    // identifiers and GUIDs do not pair up.
    const std::vector<DawInfo>* scanForDAWs(const std::string& dawList);
    const std::vector<DawInfo>& items() const { return m_Items; }
    // "Pro Tools " followed by a decimal digit.
    static bool isProTools11andHigher(const std::string& name);
    // The leading decimal digits (of at most the first five characters) of the item's
    // version; -1 when there are none.
    static int getVersionOfFile(const std::string& path);

    // Tests: the DAWs every scan finds from now on, in place of the list's.
    void SetItemsForTesting(std::vector<DawInfo> items)
    {
        m_TestItems = std::move(items);
        m_UseTestItems = true;
        m_Items = m_TestItems;
    }
    void ClearItemsForTesting() { m_UseTestItems = false; }

private:
    DiskScan() = default;
    std::vector<DawInfo> m_Items;
    std::vector<DawInfo> m_TestItems;
    bool m_UseTestItems = false;
};
