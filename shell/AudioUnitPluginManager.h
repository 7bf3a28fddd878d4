#pragma once
// The Audio Unit plug-in manager. Audio Units are not wrapped one bundle each: the one
// wrapper component in the user's Components folder registers a component per used slot
// of its slot table (AudioUnits/AUSlotTable.h), named after the real unit and carrying
// its codes. The manager lists the installed units through the Component Manager and
// through the sibling tool Vesker (units only a 64-bit process sees), keeps the installed
// wrapper component equal to the shipped one without losing the user's slots, installs it
// when the user wraps the first unit, and edits the slot table in place. It works in the user's own folder with ordinary file
// operations; nothing it does needs the privileged helper.
//
// Thread contract: as IPluginManager.
#include "shell/IPluginManager.h"

#include <tinyxml.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioUnitPluginManager : public IPluginManager, public TiXmlVisitor {
public:
    // One unit. Codes are held as their four characters in reading order.
    struct AUDesc {
        std::string name;
        std::string description;
        std::array<char, 4> type{}, subtype{}, manufacturer{};
        bool hasX86_64 = false, hasI386 = false, hasPowerPC = false;
        bool operator==(const std::string& other) const { return name == other; }
    };

    // The longest slot name: with a NUL and two codes it fills the 64-byte name field.
    static constexpr std::size_t NAME_SPARE = 55;
    static constexpr const char* RESOURCE_FILE = "/Contents/Resources/AUQuorvelClient.rsrc";

    void FindPlugins(bool checkUpToDate) override;
    int GetPlugCount() const override { return int(m_Plugins.size()); }
    std::string GetPlugName(int index) const override { return GetPlugPath(index); }
    std::string GetPlugPath(int index) const override;
    bool Is64Bit(int) const override { return false; }
    bool IsQuorvelled(int index) const override;
    int GetType() const override { return kAudioUnit; }
    bool IsSDKSupported(int index) const override;
    bool EnablePlugin(int index) override;
    bool DisablePlugin(int index) override;
    void Update() override;
    void Uninstall() override;

    // Reads the tool's list: every element with the five attributes is one unit.
    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* firstAttribute) override;

    // A unit's slot name: its name and " (Quorvel)", cut to NAME_SPARE characters.
    static std::string SlotName(const std::string& unitName);
    // The subtype of a unit's slot before it is made unique: each byte the product of
    // the manufacturer's and the subtype's byte, modulo 256; for Logic-friendly naming
    // that modulo 25 plus 'a', so the code is lower-case letters.
    static std::array<char, 4> MakeSubtype(const std::array<char, 4>& manufacturer,
                                           const std::array<char, 4>& subtype, bool logicFriendly);

    // The folders and files the manager works on; the installed component is "" while
    // the user's Components folder is missing.
    static std::string InstalledComponent();
    static std::string ShippedComponent();

private:
    void AddUnitsOfType(const char (&type)[5]);
    void Add64BitOnlyUnits();
    void RebuildWrappedList();
    // An installed component is kept equal to the shipped one; none is installed here.
    void BringUpToDate();
    // The shipped component in the user's Components folder (made when missing), unless
    // one is there; whether one is.
    static bool Install();
    const AUDesc* Unit(int index) const;

    std::vector<AUDesc> m_Plugins;
    std::vector<std::string> m_Wrapped;  // the names of the used slots
};

// Tests: the factory of that format (0 VST 2, 1 Audio Unit, 2 RTAS, 3 VST3) returns what
// this makes; empty restores the real manager.
void SetPluginManagerFactoryForTesting(int format, std::function<std::unique_ptr<IPluginManager>()> factory);
// Tests: CreateAudioUnitPluginManager returns what the factory makes; empty restores
// the real manager.
void SetAudioUnitPluginManagerFactoryForTesting(std::function<std::unique_ptr<IPluginManager>()> factory);
