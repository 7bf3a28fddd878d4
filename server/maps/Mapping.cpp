// The control map: construction and destruction, pages and controls, pick-up, client
// events, learn, type and display texts, and the keyboard settings.
#include "server/maps/Mapping.h"

#include "midi/StringUtils.h"
#include "server/clients/ServerClient.h"
#include "server/devices/DeviceList.h"
#include "server/devices/IDeviceClass.h"
#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/IViewRow.h"
#include "server/interfaces/MappingInterface.h"
#include "server/notifications/NotificationWrapper.h"
#include "server/protocol/Messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Notification type of a normal panel, and the commands of its links.
constexpr int kPanel = 3;
constexpr int kOpenMappingEditor = 327;
constexpr int kTurnLearnOff = 269;
// The control hint of a mixer's track selector.
constexpr int kTrackHint = 8;

// Settings an instrument map starts with.
constexpr Keyboard kInstrumentKeyboard{0, 4, Keyboard::TRANSPOSE_BIAS, 1, 3};

// Lowers copies of both strings and searches those. std::tolower is undefined for negative values,
// hence the unsigned char parameter. An empty part is found in any text.
bool ContainsNoCase(const std::string& text, const char* part)
{
    std::string lower = text, wanted = part;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find(wanted) != std::string::npos;
}

} // namespace

// Construction ---------------------------------------------------------------------------

Mapping::Mapping(ServerClient& client, QuorvelDevice& device) : device(device), client(client)
{
    // The interface is made first because GetPageSize asks it for the page size, and the pages
    // added below must match that size.
    interface.reset(device.CreateMappingInterface(*this));
    type = GetDefaultType();
    // With no controls yet this asks for index 0, which adds exactly one blank page, so the map
    // has a page before any load or layout runs.
    EnsurePagesForIndex(GetNumControls());

    if (type == MAPPING_INST) {
        // An instrument map keeps these settings and the device gets them at once. The stored
        // transpose of 11 goes out as 0 once the bias is taken off.
        keyboard = kInstrumentKeyboard;
        device.SetKeyboardChannel(keyboard.channel);
        device.SetKeyboardTranspose(keyboard.transpose - Keyboard::TRANSPOSE_BIAS);
        device.SetKeyboardAftertouch(keyboard.aftertouch != 0);
        device.SetKeyboardCurve(keyboard.curve);
        device.SetKeyboardOctave(keyboard.octave);
    }

    const Quorvel::GUID instance = client.GetInstanceGUID();
    // Construction ends here when the instance's map loads, so the browser hint is reset to -1
    // only after the fallbacks below.
    if (!instance.IsNULL() && Load(instance))
        return;
    if (!LoadDefaultMapping()) {
        device.SetMappingToClientDefault(*this);
        // A client without parameters leaves no page; the interfaces need one.
        EnsurePagesForIndex(0);
    }
    // A default map or the device's layout never carries a place in the browser.
    browserHint = -1;
}

Mapping::~Mapping()
{
    // The view's page of this map lets go of the interface and its rows before they go.
    device.ViewWindowInterfaceGoing(interface.get());
    // Saving runs while the controls and the interface still exist. A client with a null GUID has
    // no instance to save under, so its map is not written here.
    const Quorvel::GUID instance = client.GetInstanceGUID();
    if (!instance.IsNULL())
        Save(instance);
    if (IsCurrent())
        interface->DeActivate(true);
    // Resetting by hand destroys the interface while the map's members are all still alive. Left
    // to member order, the keyboard settings and file names declared after it would go first.
    interface.reset();
}

bool Mapping::IsCurrent() const
{
    // The null test keeps a map without an interface from counting as current when the device has
    // no current interface either.
    return interface && device.GetCurrentUI() == interface.get();
}

const IDeviceClass& Mapping::GetClass() const
{
    return device.GetInstance().GetClass();
}

// Pages and controls ---------------------------------------------------------------------

int Mapping::GetPageSize() const
{
    // A page of no positions would never hold a control.
    const int size = interface ? interface->GetPageSize() : GetClass().GetPageSize();
    // The minimum of 1 also keeps GetNumPages from dividing by zero and EnsurePagesForIndex from
    // looping forever.
    return std::max(size, 1);
}

void Mapping::AddBlankPage()
{
    // Growing the vector may move its elements, so a reference taken from GetControl must not be
    // used after a page is added.
    controls.resize(controls.size() + std::size_t(GetPageSize()), Control(*this));
}

void Mapping::AddPage()
{
    AddBlankPage();
    RefreshUI();
}

void Mapping::EnsurePagesForIndex(int index)
{
    // Adds whole pages until the index exists: with pages of 8 and 8 controls, index 20 grows the
    // map to 16 and then 24.
    while (index >= GetNumControls())
        AddBlankPage();
}

void Mapping::RemoveCurrentPage()
{
    const int size = GetPageSize();
    // The page shown is clamped to the pages that exist, so the erase below stays inside the
    // vector. With pages of 8, page 1 removes positions 8 to 15.
    const int page = std::clamp(interface ? interface->GetPage() : 0, 0, GetNumPages() - 1);
    const auto first = controls.begin() + std::ptrdiff_t(page) * size;
    controls.erase(first, first + size);
    if (interface)
        interface->ResetPage();
    // Positions behind the erased page have moved down by one page, so the position lists in
    // mappedIDs are stale until they are rebuilt.
    RebuildMappedIDs();
    RefreshUI();
}

void Mapping::RemovePage()
{
    if (GetNumPages() <= 1)
        return;
    RemoveCurrentPage();
    RefreshUI();
}

void Mapping::ClearControls()
{
    // The lists go together with the controls; old positions would otherwise point past the single
    // page that is left.
    mappedIDs.clear();
    controls.clear();
    AddBlankPage();
    if (interface)
        interface->ResetPage();
}

void Mapping::AddControl(const Control& control, int index, int param, bool keepInfo)
{
    EnsurePagesForIndex(index);
    // The reference is taken after the pages are added, since adding them may move the controls.
    Control& stored = GetControl(index);
    // The old parameter must be read before the assignment overwrites it; SetMapping needs it to
    // take this position off that parameter's list.
    const int oldParam = stored.GetParamIndex();
    stored = control;
    if (stored.GetKeystrokes().empty())
        stored.SetParamIndex(param, keepInfo);
    if (interface)
        interface->NormaliseRange(stored, index);
    if (stored.GetOriginalName() == "-")
        stored.RequestNameFromClient();
    SetMapping(index, param, oldParam);
}

// Moves a position from the old parameter's list to the new one's. Negative parameters get no
// list, so -1 as param only unmaps and -1 as oldParam removes nothing. A caller passing -1 for a
// position that is already listed would enter it twice.
void Mapping::SetMapping(int index, int param, int oldParam)
{
    const auto old = mappedIDs.find(oldParam);
    if (old != mappedIDs.end())
        old->second.erase(std::remove(old->second.begin(), old->second.end(), index), old->second.end());
    if (param >= 0)
        mappedIDs[param].push_back(index);
    NotifyListener(&GetControl(index));
}

void Mapping::RebuildMappedIDs()
{
    // Emptying the lists first is what allows -1 as the old parameter below.
    mappedIDs.clear();
    for (int i = 0; i < GetNumControls(); ++i)
        SetMapping(i, GetControl(i).GetParamIndex(), -1);
}

// Returns a copy, so callers can walk it while assignments change the lists; an unmapped parameter
// gives an empty vector.
std::vector<int> Mapping::GetMappedIDs(int param) const
{
    const auto found = mappedIDs.find(param);
    return found == mappedIDs.end() ? std::vector<int>() : found->second;
}

// The control comes by value because AddControl may grow the vector, which would leave a reference
// to one of its elements dangling. An index past the end adds pages instead of failing.
bool Mapping::QuorvelControl(Control control, int index, int param, bool keepInfo, bool notify)
{
    if (index < 0)
        return false;
    AddControl(control, index, param, keepInfo);
    if (IsCurrent())
        interface->ControlHasChanged(index, false, true);
    if (notify) {
        const bool once = !interface || interface->Once();
        Raise(device.GetInstance().GetPhysicalName(),
              std::string(GetControl(index).GetName()) + " assigned to " + PositionText(index, true),
              once ? "Learn Mode now OFF" : "Learn Mode remains ON", kOpenMappingEditor, device.GetDeviceId(),
              "Open the mapping editor", client.GetID());
    }
    return true;
}

void Mapping::SwapControls(int a, int b)
{
    if (a == b || a < 0 || b < 0 || a >= GetNumControls() || b >= GetNumControls())
        return;
    // The saved fields of a, given to b after a took b's.
    const Control saved = GetControl(a);
    // Overwrites the target's fields, then assigns a copy of it through QuorvelControl so the
    // lists and the hardware follow. With a on parameter 5 and b on 9, the first call lists both
    // positions under 9, and the second moves b to 5.
    const auto assign = [this](int index, const Control& from, int param) {
        Control& to = GetControl(index);
        to.SetRange(from.GetMax(), from.GetMin(), true);
        to.SetLimits(from.GetHigh(), from.GetLow(), from.GetStep());
        to.SetKeystroke(from.GetKeystrokes());
        // The original name goes with the parameter: a saved map names each by its own.
        to.SetOriginalName(from.GetOriginalName().c_str());
        to.SetName(from.GetName());
        QuorvelControl(Control(to), index, param, true, true);
    };
    assign(a, GetControl(b), GetControl(b).GetParamIndex());
    assign(b, saved, saved.GetParamIndex());
}

void Mapping::ClearControl(int index)
{
    if (index < 0 || index >= GetNumControls())
        return;
    // Parameter -1 takes the position off its old parameter's list without entering it in another.
    AddControl(Control(*this), index, -1, false);
    if (IsCurrent())
        interface->ControlHasChanged(index, false, true);
}

void Mapping::NotifyListener(const Control* control)
{
    if (!IsCurrent())
        return;
    for (int row = 0; row < interface->GetNumRows(); ++row)
        if (IViewRow* view = interface->GetRow(row))
            view->NotifyListener(control, false, false);
}

void Mapping::RefreshUI()
{
    if (!IsCurrent())
        return;
    interface->Refresh();
    // A refresh also sends the map's keyboard settings again, after the interface has been
    // redrawn.
    keyboard.OnActivate(device);
}

// Pick-up --------------------------------------------------------------------------------

void Mapping::InvalidatePickup(int index)
{
    if (index < 0 || index >= GetNumControls())
        return;
    // Several positions may drive one parameter, so each of them is updated, and the flag marks
    // the one named by index. An unmapped control has no list, so nothing happens.
    for (const int position : GetMappedIDs(GetControl(index).GetParamIndex()))
        GetControl(position).UpdateCatchValue(position == index);
}

void Mapping::InvalidateAllPickup()
{
    for (Control& control : controls)
        control.InvalidateCatchValue();
}

// Client events --------------------------------------------------------------------------

void Mapping::ClientChangedParam(const ParamEvent& event)
{
    // The index is tested before the client is asked for the parameter. Adding 0.5 and taking the
    // floor rounds to the nearest track: 2.6 becomes 3.
    if (event.index >= 0 && client.GetParameter(event.index).hint == kTrackHint && event.value >= 0.0f)
        device.OnClientTrackHint(Control::Truncate(std::floor(event.value + 0.5f)));

    // The positions are copied before learn can run, because completing a learn changes the lists.
    // The loop at the end therefore covers the positions mapped when the event came in.
    const std::vector<int> ids = GetMappedIDs(event.index);

    Quorvel::ParamInfo info;
    const int reported = client.GetLearnParameter(info);
    // The parameter learned last does not count as a new choice, so its further changes leave
    // learnParameter alone.
    if (reported != lastLearnedParameter)
        learnParameter = reported;

    // Learn completes here when a control was already waiting for its parameter. With only a
    // parameter chosen, the user is asked to move a control, and LearnControl completes it.
    if (interface && interface->Learn()) {
        if (learnControl >= 0 && learnParameter >= 0) {
            CompleteLearn(info);
        } else if (learnParameter >= 0 && reported >= 0) {
            Raise(LearnTitle(), std::string(info.name) + " selected", "Move or click on a control to assign it",
                  kTurnLearnOff, device.GetDeviceId(), "Turn Learn OFF", -1);
        }
    }
    if (interface)
        for (const int id : ids)
            interface->ControlHasChanged(id, event.kind != 0, false);
}

void Mapping::ClientChangedParamInfo(const Quorvel::ParamInfo& info, int param)
{
    for (const int index : GetMappedIDs(param)) {
        Control& control = GetControl(index);
        // The name decides: a position whose original name already equals the client's is skipped
        // whole, range and limits included.
        if (control.GetOriginalName() == info.name)
            continue;
        control.SetOriginalName(info.name);
        // A range that was overridden stays; otherwise range and limits follow the client and are
        // then fitted to the position by the interface.
        if (!control.RangeOverridden()) {
            control.SetRange(float(info.max), float(info.min), false);
            control.SetLimits(float(info.max), float(info.min), float(info.step));
            if (interface)
                interface->NormaliseRange(control, index);
        }
        if (IsCurrent())
            interface->ControlHasChanged(index, false, true);
    }
}

void Mapping::ClientChangedPreset()
{
    if (IsCurrent())
        interface->Activate();
}

void Mapping::ClientHandleInstanceGUID(const Quorvel::GUID& guid, bool load)
{
    if (load)
        Load(guid);
    else
        Save(guid);
}

void Mapping::SetInstanceName(const std::string& name)
{
    client.SetInstanceName(name);
}

// Learn ----------------------------------------------------------------------------------

void Mapping::InitLearn()
{
    // Forgetting the last learned pair also lets the same control and parameter be learned again,
    // which LearnControl otherwise ignores.
    learnControl = lastLearnedControl = learnParameter = lastLearnedParameter = -1;
    client.ClearLearnParameter();
}

void Mapping::LearnControl(int index)
{
    // A wiggle of the control just learned does not start again.
    if (index == lastLearnedControl)
        return;
    learnControl = index;
    Quorvel::ParamInfo info;
    int reported = client.GetLearnParameter(info);
    // The parameter just learned is treated as none, so moving a second control waits for a new
    // choice instead of taking the same parameter.
    if (reported == lastLearnedParameter)
        reported = -1;
    learnParameter = reported;
    if (learnParameter >= 0) {
        CompleteLearn(info);
        return;
    }
    Raise(LearnTitle(), "Ready to Learn Control: " + PositionText(index, false),
          "Click a parameter on your DAW to assign it", kTurnLearnOff, device.GetDeviceId(), "Turn Learn OFF", -1);
}

// Both learn paths end here, and both learnControl and learnParameter must be set by then. The
// pair is remembered as last learned before it is cleared, so leftover movement does not start
// another learn.
void Mapping::CompleteLearn(Quorvel::ParamInfo& info)
{
    const Control learned(info, *this, learnParameter);
    QuorvelControl(learned, learnControl, learnParameter, false, true);
    lastLearnedParameter = learnParameter;
    lastLearnedControl = learnControl;
    if (interface && interface->Once())
        DeviceList::ExitLearn(&client);
    learnControl = learnParameter = -1;
}

// Notifications --------------------------------------------------------------------------

std::string Mapping::PositionText(int index, bool singular) const
{
    const IDeviceClass& deviceClass = GetClass();
    const int size = GetPageSize();
    // The base is the first position of the index's page and stops the walk below from running
    // into the page before. With pages of 8, index 13 has base 8; if one row fills the page, its
    // number is 13 - 8 + 1 = 6.
    const int base = index - index % size;
    // The row's first position on the page: walk back while the row stays the same.
    const IDeviceClass::Row& row = deviceClass.RowForControlIndex(index);
    int first = index;
    while (first > base && &deviceClass.RowForControlIndex(first - 1) == &row)
        --first;
    const int page = interface ? interface->GetPage() : 0;
    // Two ints of up to 11 characters, the fixed text and the terminator need 31 bytes, so nothing
    // is cut off.
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, " %d, Page %d", index - first + 1, page + 1);
    return (singular ? deviceClass.ControlName(index) : row.name) + numbers;
}

std::string Mapping::LearnTitle() const
{
    return device.GetInstance().GetPhysicalName() + " | " + GetShortNameDisplayString();
}

void Mapping::Raise(const std::string& title, const std::string& text, const std::string& detail, int eventType,
                    int eventParam, const std::string& eventText, int eventExtra) const
{
    NotificationWrapper::displayNotification(kPanel, title, text, detail,
                                             View::Event{eventType, eventParam, eventText, eventExtra});
}

// Type and display -----------------------------------------------------------------------

eMappingType Mapping::GetDefaultType() const
{
    // The order of the tests decides. "VSTi" also contains "VST", so the instrument words must
    // come before the plain "VST" test. Words match anywhere in the name and in either case, so
    // short ones such as "AS" are tried last. No match gives a user map.
    const std::string typeName = client.GetTypeName();
    const auto any = [&typeName](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&typeName](const char* w) { return ContainsNoCase(typeName, w); });
    };
    if (any({"FX", "Effect"}))
        return MAPPING_FX;
    if (any({"VSTi", "Inst"}))
        return MAPPING_INST;
    if (any({"VST"}))
        return MAPPING_FX;
    if (any({"Mix"}))
        return MAPPING_MIXER;
    if (any({"RTAS", "TDM", "AS", "DAE", "nio"}))
        return MAPPING_FX;
    return MAPPING_USER;
}

void Mapping::SetType(eMappingType newType)
{
    type = newType;
    if (IsCurrent())
        interface->ShowGroupLED(true);
}

std::string Mapping::GetShortNameDisplayString() const
{
    std::string text = client.GetClientName();
    const std::string maker = client.GetMfrName();
    if (!maker.empty())
        text += " - " + maker;
    return text;
}

std::string Mapping::GetNameDisplayString() const
{
    std::string text = client.GetInstanceName();
    const std::string name = client.GetClientName();
    // The colon appears only between two names. Instance "Lead", client "Synth", maker "Acme" and
    // type "VST" give "Lead: Synth - Acme (VST)".
    if (!name.empty())
        text += (text.empty() ? "" : ": ") + name;
    const std::string maker = client.GetMfrName();
    if (!maker.empty())
        text += " - " + maker;
    return text + " (" + Trim(client.GetTypeName()) + ")";
}

std::string Mapping::GetPresetDisplayString() const
{
    const int preset = client.GetCurrentPreset();
    const std::string name = client.GetCurrentPresetName();
    // No current preset or no name gives an empty string. Presets count from 0 but are shown from
    // 1, so preset 0 reads "Preset 1".
    if (preset < 0 || name.empty())
        return {};
    return "Preset " + std::to_string(preset + 1) + " - " + name;
}

void Mapping::UpdatePreset(int delta)
{
    const int count = client.GetNumPresets();
    if (count <= 0) {
        // The System Exclusive mixer clients report a negative count and take the delta
        // as a relative move; a client without presets gets nothing to select.
        if (count < 0)
            client.SetCurPreset(delta);
        return;
    }
    const int current = client.GetCurrentPreset();
    // The sum is made in long long so a large delta cannot overflow, then held to the valid
    // presets: of 128 presets, 126 + 5 = 131 becomes 127. A preset that is already current is not
    // selected again.
    const long long wanted = (long long)current + delta;
    const int next = int(std::clamp<long long>(wanted, 0, count - 1));
    if (next != current)
        client.SetCurPreset(next);
}

// Keyboard -------------------------------------------------------------------------------

void Mapping::NotifyKeyboard(int Keyboard::*field, int value)
{
    reportedKeyboard.*field = value;
    // A field at -1 stays unset, so a map that leaves a setting open does not start sending it
    // because the hardware reported one.
    if (keyboard.*field >= 0)
        keyboard.*field = value;
    if (IsCurrent())
        device.NotifyKeyboardChange();
}

void Mapping::NotifyChannel(int channel)
{
    NotifyKeyboard(&Keyboard::channel, channel);
}

void Mapping::NotifyOctave(int octave)
{
    NotifyKeyboard(&Keyboard::octave, octave);
}

void Mapping::NotifyTranspose(int transpose)
{
    // The bias is added here and taken off again when sending: a report of -3 is stored as 8.
    // Reports below -11 would turn negative and read as not set.
    NotifyKeyboard(&Keyboard::transpose, transpose + Keyboard::TRANSPOSE_BIAS);
}

void Mapping::NotifyAftertouchEnable(bool on)
{
    NotifyKeyboard(&Keyboard::aftertouch, on ? 1 : 0);
}

void Mapping::NotifyCurve(int curve)
{
    NotifyKeyboard(&Keyboard::curve, curve);
}
