#include "server/devices/TrovexClasses.h"

#include "server/app/QuorvelAppImpl.h"

namespace {

using Row = IDeviceClass::Row;

// Encoders, pots and sliders with a button row each, as the first generation has them.
std::vector<Row> KnobAndButtonRows()
{
    return {{"Encoders", 8, true, true},        {"Pots", 8, true, true},       {"Sliders", 8, true, true},
            {"Encoder Buttons", 8, true, false}, {"Pot Buttons", 8, true, false}, {"Slider Buttons", 8, true, false}};
}

std::vector<Row> Append(std::vector<Row> rows, std::initializer_list<Row> more)
{
    rows.insert(rows.end(), more);
    return rows;
}

IDeviceClass::Constants TrovexQJ()
{
    IDeviceClass::Constants c;
    c.guid = "{8E56EB39-D5B2-4b7d-9B11-C2E2BA6FEE15}";
    c.name = "Trovex QJ";
    c.image = "trovexqj.png";
    c.icon = "Trovex_QJ.png";
    c.viewWidth = 740;
    c.viewHeight = 430;
    c.canStandalone = true;
    c.rows = Append(KnobAndButtonRows(), {{"Drumpads", 8, false, true}, {"XYPedals", 4, false, false}});
    return c;
}

IDeviceClass::Constants TrovexVunoQJ()
{
    IDeviceClass::Constants c = TrovexQJ();
    c.guid = "{C73FCEB4-725F-44E0-BF78-6EDCDBF1E791}";
    c.name = "Trovex Vuno QJ";
    c.typeName = "Trovex QJ";
    c.image = "Trovex_Vuno.png";
    c.icon = "Trovex_Vuno.png";
    return c;
}

IDeviceClass::Constants QJCompact()
{
    IDeviceClass::Constants c;
    c.guid = QJ_COMPACT_GUID;
    c.name = "Trovex QJ Compact";
    c.image = "trovex_qj_compact.png";
    c.icon = "Trovex_QJ_Compact.png";
    c.viewWidth = 740;
    c.viewHeight = 430;
    c.canStandalone = true;
    const std::vector<Row> rows = KnobAndButtonRows();
    c.rows.assign(rows.begin(), rows.begin() + 3);
    c.rows.push_back({"EncodersD", 8, false, true});
    c.rows.insert(c.rows.end(), rows.begin() + 3, rows.end());
    return c;
}

IDeviceClass::Constants QJMkII()
{
    IDeviceClass::Constants c;
    c.guid = "{F6E2D418-139F-41AA-ACB5-6FCB9440BCC4}";
    c.name = "QJ MkII";
    c.image = "qjmkII.png";
    c.icon = "25QJ_MkII.png";
    c.viewWidth = 740;
    c.viewHeight = 430;
    c.canStandalone = true;
    c.editableKeyboard = true;
    c.rows = Append(KnobAndButtonRows(), {{"D Buttons", 8, false, false},
                                          {"Drumpads", 8, false, true},
                                          {"XYPedals", 4, false, true},
                                          {"Modwheel", 1, false, true}});
    return c;
}

IDeviceClass::Constants VunoMkII()
{
    IDeviceClass::Constants c = QJMkII();
    c.guid = "{AD17CBF0-C71C-4CA7-8B06-F04C531BEBC9}";
    c.name = "Vuno MkII";
    c.image = "vunoqjmkII.png";
    c.icon = "VunoQJ_MkII.png";
    c.editableKeyboard = false;
    c.rows.pop_back();  // no modulation wheel
    return c;
}

} // namespace

TrovexQJClass::TrovexQJClass() : TrovexQJClass(TrovexQJ()) {}

TrovexQJClass::TrovexQJClass(Constants constants) : MidiDeviceClass(std::move(constants)) {}

bool TrovexQJClass::IsDevice(const std::string& name) const
{
    return ContainsNoCase(name, "Trovex") && ContainsNoCase(name, "QJ") && !Contains(name, "Compact");
}

TrovexVunoQJClass::TrovexVunoQJClass() : TrovexQJClass(TrovexVunoQJ()) {}

bool TrovexVunoQJClass::IsDevice(const std::string& name) const
{
    return ContainsNoCase(name, "Trovex") && ContainsNoCase(name, "QJ");
}

QJCompactClass::QJCompactClass() : MidiDeviceClass(QJCompact()) {}

QJMkIIClass::QJMkIIClass() : QJMkIIClass(QJMkII(), "QJ MkII") {}

QJMkIIClass::QJMkIIClass(Constants constants, const char* model) : MidiDeviceClass(std::move(constants)), model(model)
{
}

bool QJMkIIClass::CheckFirmwareVersion(DeviceInstance& instance, int, int) const
{
    return RecordQuorvelPortVersion(instance);
}

bool QJMkIIClass::IsQuorvelPort(const std::string& name, bool) const
{
    return Contains(name, model) && !Contains(name, "1") && !Contains(name, "2");
}

bool QJMkIIClass::IsInputDevice(int input, MIDI::Output*) const
{
    return IsDevice(InputModel(input));
}

bool QJMkIIClass::IsOutputDevice(int output, MIDI::Output*) const
{
    return IsDevice(OutputModel(output));
}

VunoMkIIClass::VunoMkIIClass() : QJMkIIClass(VunoMkII(), "Vuno MkII") {}
