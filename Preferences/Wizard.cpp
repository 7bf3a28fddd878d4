/*
 * Loads setup guides from an XML resource, picks the one that fits the chosen DAW and controller,
 * and switches between the wizard's panes and its rich-text page. Guides must be read before a
 * start page is shown: LoadSoftwareStartPage stores the DAW name, refills the device menu and then
 * looks for a guide by both. Port lists, channels and HUI settings come from QuorvelAppImpl, and
 * the handlers write the user's choices back to it. The port vectors kept here back the combo
 * boxes, so a box row and a vector index mean the same port.
 */
#include "Preferences/Wizard.h"

#include "common/Folders.h"
#include "midi/Utf8Text.h"
#include "platform/ui/Image.h"
#include "server/app/QuorvelAppImpl.h"
#include "server/devices/DeviceInstance.h"
#include "server/devices/DeviceList.h"
#include "server/devices/QuorvelDevice.h"
#include "server/maps/ParseXmlFile.h"
#include "shell/DiskScan.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Each title serves three ways: as a menu item, as text searched for in a device's alias, and as
// the exact "hw" id a guide must carry. Changing the spelling here detaches the guides listed
// under the old one.
const std::vector<std::string> kControllers = {
    "Kestrum 25", "Kestrum 49-61", "iPhone", "Solvane", "Solvane Keyboard", "Trovex QJ-Vuno QJ",
    "Trovex QJ Compact", "QJ MkII-Vuno QJ MkII", "Heliotrax"};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// TinyXML returns null for a missing attribute, and a std::string must not be built from null, so
// absence reads as an empty string.
std::string Attribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "";
}

} // namespace

const Page* SetupGuide::getPage(int index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    return &m_Pages[std::size_t(index)];
}

Wizard::Wizard()
{
    Connect("mRTFPage", &mRTFPage);
    Connect("mBox", &mBox);
    Connect("mTestButton", &mTestButton);
    Connect("mSetupButton", &mSetupButton);
    Connect("mTestResult", &mTestResult);
    Connect("mMidiIn", &mMidiIn);
    Connect("mMidiOut", &mMidiOut);
    Connect("mChannelMatrix", &mChannelMatrix);
    Connect("mHUICheckbox", &mHUICheckbox);
    Connect("mHUIHeartbeat", &mHUIHeartbeat);
    Connect("mDevices", &mDevices);
    Connect("dawDetected", &dawDetected);
    Connect("enableText", &enableText);
    mMidiIn.SetTag(1);
    mMidiOut.SetTag(0);
    // Cells are tagged 1 to 16 row by row: i = 8 is row 1, column 0, with tag 9.
    // onMidiChannelSelection subtracts the 1 again.
    for (int i = 0; i < 16; ++i)
        mChannelMatrix.SetCellTag(i / 8, i % 8, i + 1);
    // The boxes hold no rows of their own here: they ask these lambdas, which capture this and
    // index without a range check. The wizard must therefore stay at its address, and a box needs
    // ReloadData after its vector changes.
    mMidiIn.SetDataSource({[this] { return int(mMidiInPorts.size()); },
                           [this](int i) { return mMidiInPorts[std::size_t(i)].name; }});
    mMidiOut.SetDataSource({[this] { return int(mMidiOutPorts.size()); },
                            [this](int i) { return mMidiOutPorts[std::size_t(i)].name; }});
}

void Wizard::initWithFrame()
{
    // An empty guide stands in until the first lookup, so CurrentSetupGuide() is not null before
    // then; a lookup that finds nothing does make it null.
    mCurrentSetupGuide = std::make_shared<SetupGuide>();
    PopulateSetupGuides("SetupResourcesMac");
    greenMark = Platform::Image::ByReference(GetResourcesDirectory() + "/greenCheckMark.png").path;
    redMark = Platform::Image::ByReference(GetResourcesDirectory() + "/redMark.png").path;
    CheckMidiChannels();
}

// The old guides go first, so a missing or malformed file leaves the list empty rather than stale.
// A guide still held by mCurrentSetupGuide survives the clearing through its shared pointer.
void Wizard::PopulateSetupGuides(const std::string& resourceName)
{
    mSetupGuides.clear();
    const std::string path = GetResourcesDirectory() + "/" + resourceName + ".xml";
    // Probing the file first lets a missing resource return silently, while one that exists but
    // fails to parse is reported on stderr.
    if (FILE* f = std::fopen(path.c_str(), "rb"))
        std::fclose(f);
    else
        return;
    TiXmlDocument document;
    if (!ParseXmlFile(document, path)) {
        std::fprintf(stderr, "%s\n", document.ErrorDesc());
        return;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return;
    for (const TiXmlElement* daw = root->FirstChildElement("daw"); daw; daw = daw->NextSiblingElement("daw")) {
        const std::string dawName = Attribute(daw, "id");
        // One guide per DAW and controller pair: a "daw" with three "hw" children gives three
        // guides of the same name. File order is kept, and currentSetupGuide depends on it.
        for (const TiXmlElement* hw = daw->FirstChildElement("hw"); hw; hw = hw->NextSiblingElement("hw")) {
            auto guide = std::make_shared<SetupGuide>();
            guide->setName(dawName);
            guide->setDevice(Attribute(hw, "id"));
            for (const TiXmlElement* item = hw->FirstChildElement(); item; item = item->NextSiblingElement()) {
                Page page;
                // A missing or non-numeric id gives page number 0. Pages stay in file order and
                // are not sorted by this number.
                page.number = std::atoi(Attribute(item, "id").c_str());
                page.pathToRTFFile = "/guides/" + dawName + "/" + guide->device() + "/" + Attribute(item, "file");
                guide->addPage(std::move(page));
            }
            mSetupGuides.push_back(std::move(guide));
        }
    }
}

// Turns the name of the selected DAW into the "daw" id used by the guides, by case-sensitive
// substring: a name containing "Cubase" gives "Cubase 5", whatever version follows.
std::string Wizard::rootDAWname() const
{
    const std::string& name = mDAWSelected;
    static const std::pair<const char*, const char*> kFirst[] = {
        {"Live", "Live"}, {"Reason", "Reason"}, {"Record", "Record"}, {"Cubase", "Cubase 5"}};
    for (const auto& [part, root] : kFirst)
        if (Contains(name, part))
            return root;
    // Must come before kRest, whose plain "Pro Tools" entry would otherwise claim these versions
    // too.
    if (DiskScan::isProTools11andHigher(name))
        return "Pro Tools 11+";
    static const std::pair<const char*, const char*> kRest[] = {
        {"Pro Tools", "Pro Tools"}, {"Logic", "Logic Pro"}, {"Nuendo", "Nuendo"}, {"REAPER", "Reaper"},
        {"Digital Performer", "Digital Performer"}, {"Studio One", "Studio One"}, {"Ardour", "Ardour"}};
    for (const auto& [part, root] : kRest)
        if (Contains(name, part))
            return root;
    // An unlisted DAW keeps its full name, so it finds a guide only if the id is identical.
    return name;
}

// The first match in file order wins, so an "All hardware" guide listed ahead of one for the exact
// controller is chosen instead of it. The result is also remembered in mCurrentSetupGuide, null
// included.
std::shared_ptr<const SetupGuide> Wizard::currentSetupGuide()
{
    const std::string t = deviceSelected();
    const std::string r = rootDAWname();
    std::shared_ptr<const SetupGuide> found;
    for (const auto& guide : mSetupGuides) {
        if (guide->name() == r && (guide->device() == t || guide->device() == "All hardware")) {
            found = guide;
            break;
        }
    }
    if (found != mCurrentSetupGuide)
        mCurrentSetupGuide = found;
    return found;
}

void Wizard::ShowOnlyPane(int pane)
{
    for (int i = 0; i < PANES; ++i)
        panes[i].SetHidden(i != pane);
    // The rich-text page stands where the panes stand: shown only without one.
    mRTFPage.SetHidden(pane >= 0 && pane < PANES);
}

void Wizard::LoadSoftwareStartPage(const std::string& dawName)
{
    // The order matters: updateDeviceList reads the DAW through rootDAWname, and currentSetupGuide
    // reads the menu selection that updateDeviceList leaves.
    mDAWSelected = dawName;
    updateDeviceList();
    if (currentSetupGuide()) {
        mBox.SetHidden(false);
        mSetupButton.SetTitle("Setup " + dawName);
        mSetupButton.SetEnabled(true);
        dawDetected.SetStringValue(IsolatedName(dawName) + " detected");
        enableText.SetStringValue("Select your device from the list below and click Setup.");
    } else {
        dawDetected.SetStringValue(IsolatedName(dawName) + " detected, but we couldn't locate a setup guide for it.");
        mBox.SetHidden(true);
        mSetupButton.SetEnabled(false);
    }
    ShowOnlyPane(0);
}

void Wizard::loadGetStartedPage(const std::string& fileName)
{
    mRTFPage.ReadRTFDFromFile(GetResourcesDirectory() + "/" + fileName);
    // In place of whatever pane showed: after a rescan it may name a DAW that has gone.
    ShowOnlyPane(-1);
}

void Wizard::updateDeviceList()
{
    mDevices.RemoveAllItems();
    std::vector<std::string> titles = kControllers;
    if (rootDAWname() == "Live")
        titles.push_back("Glimtrove");
    // Added in the order of titles, so an index into titles is also the menu index passed to
    // SelectItem below.
    mDevices.AddItems(titles);
    // Held until the function returns, so it spans every use of the device pointers and of the
    // alias reference.
    const DeviceList::Pin pin;
    for (QuorvelDevice* device : DeviceList::GetDevices()) {
        if (!device->UserCanFocus() || !device->IsFocusDevice())
            continue;
        // The longest title in the alias: "Solvane Keyboard 1" is a Solvane Keyboard,
        // not a Solvane.
        const std::string& alias = device->GetInstance().GetAlias();
        int best = -1;
        for (std::size_t i = 0; i < titles.size(); ++i)
            if (Contains(alias, titles[i]) && (best < 0 || titles[i].size() > titles[std::size_t(best)].size()))
                best = int(i);
        // Each matching device selects its title, so with several attached the last one in the
        // device list decides.
        if (best >= 0)
            mDevices.SelectItem(best);
    }
}

// The box must be the one whose data source reads this same vector, since rows are selected by
// position in it.
void Wizard::FillPorts(std::vector<Port>& ports, Platform::ComboBox& box, bool input)
{
    ports.clear();
    std::vector<MidiInfo> list;
    int selected = 0;
    if (input)
        QuorvelAppImpl::Get()->UpdateMidiInPortMenu(list, selected);
    else
        QuorvelAppImpl::Get()->UpdateMidiOutPortMenu(list, selected);
    for (const MidiInfo& entry : list) {
        ports.push_back({entry.port, entry.name});
        // The box has to learn of the row just added before that row can be selected.
        box.ReloadData();
        if (entry.port == selected)
            box.SelectItem(int(ports.size()) - 1);
    }
    // Also needed for an empty list, where the loop never runs and the box would keep its former
    // rows.
    box.ReloadData();
}

void Wizard::updateMidiIn()
{
    FillPorts(mMidiInPorts, mMidiIn, true);
}

void Wizard::updateMidiOut()
{
    FillPorts(mMidiOutPorts, mMidiOut, false);
}

void Wizard::CheckMidiChannels()
{
    QuorvelAppImpl* app = QuorvelAppImpl::Get();
    for (int i = 0; i < 16; ++i)
        mChannelMatrix.SetCellState(i / 8, i % 8, app->IsMidiChannelEnabled(i) ? 1 : 0);
    mHUICheckbox.SetState(app->UseHUI());
    mHUIHeartbeat.SetState(app->IgnoreHUIHeartbeat());
    mHUIHeartbeat.SetEnabled(app->UseHUI());
}

void Wizard::onMidiPortInSelection()
{
    // No selection gives a negative index, which is ignored. The app receives the port's id, not
    // its row.
    const int i = mMidiIn.GetSelectedIndex();
    if (i >= 0 && i < int(mMidiInPorts.size()))
        QuorvelAppImpl::Get()->OnMIDIInPortSelect(mMidiInPorts[std::size_t(i)].id);
}

void Wizard::onMidiPortOutSelection()
{
    const int i = mMidiOut.GetSelectedIndex();
    if (i >= 0 && i < int(mMidiOutPorts.size()))
        QuorvelAppImpl::Get()->OnMIDIOutPortSelect(mMidiOutPorts[std::size_t(i)].id);
}

// Tag 9 becomes channel 8, as the app counts from 0. Rereading all channels afterwards makes the
// matrix show the app's state rather than the click.
void Wizard::onMidiChannelSelection()
{
    QuorvelAppImpl::Get()->OnMIDIChannelSelect(mChannelMatrix.SelectedCellTag() - 1);
    CheckMidiChannels();
}

void Wizard::HUICheckboxPressed()
{
    QuorvelAppImpl* app = QuorvelAppImpl::Get();
    app->SetUseHUI(mHUICheckbox.GetState() != 0);
    // Asks the app again instead of trusting the checkbox, so the heartbeat option follows the
    // setting actually in force.
    mHUIHeartbeat.SetEnabled(app->UseHUI());
}

void Wizard::HUIIgnoreHeartbeat()
{
    QuorvelAppImpl::Get()->SetIgnoreHUIHeartbeat(mHUIHeartbeat.GetState() != 0);
}

void Wizard::buttonPressed()
{
    PopulateSetupGuides("SetupResourcesMac");
    // Nothing sets a connection state for the test yet: it reports not connected.
    SetTestResult(redMark);
}
