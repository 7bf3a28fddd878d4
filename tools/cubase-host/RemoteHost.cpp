#include "RemoteHost.h"

#include <cstdio>
#include <cstring>

namespace CubaseHost {

namespace {

std::string Text(const char* text)
{
    return text ? text : "(null)";
}

} // namespace

// The host's channels of one kind: only counted.
class RemoteHost::ChannelMap final : public IHWRemoteChannelMap {
public:
    explicit ChannelMap(int32 count) : m_Count(count) {}
    Steinberg::tresult queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 countChannels() override { return m_Count; }

private:
    int32 m_Count;
};

class RemoteHost::Group final : public IHWRemoteGroup {
public:
    Group(RemoteHost& host, std::string name, int32 count) : m_Host(host), m_Name(std::move(name)), m_Count(count) {}
    Steinberg::tresult queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 countChannels() override { return m_Count; }
    int32 getChannelOffset() override { return m_Offset; }
    bool addMapping(const char* layer, const char* control, const char* function) override
    {
        if (layer == nullptr || control == nullptr || function == nullptr)
            return false;
        m_Host.AddMapping(m_Name + "|" + layer + "|" + control + "|" + function);
        return true;
    }
    bool setChannelOffset(int32 offset) override
    {
        m_Offset = offset;
        return true;
    }
    bool setLayer(const char* layer) override
    {
        m_Host.Record("layer " + m_Name + " " + Text(layer));
        return layer != nullptr;
    }
    const std::string& Name() const { return m_Name; }

private:
    RemoteHost& m_Host;
    std::string m_Name;
    int32 m_Count;
    int32 m_Offset = 0;
};

class RemoteHost::Bank final : public IHWRemoteBank {
public:
    Bank(RemoteHost& host, std::string name) : m_Host(host), m_Name(std::move(name)) {}
    Steinberg::tresult queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    int32 countLayers() override { return int32(m_Layers.size()); }
    bool setLayer(const char* layer) override { return layer != nullptr; }
    bool addLayer(const char* layer) override
    {
        if (layer == nullptr)
            return false;
        m_Layers.push_back(layer);
        return true;
    }
    bool addCommand(const char* layer, const char* control, const char* group, int32 channel, const char* command,
                    int32 flags) override
    {
        if (layer == nullptr || control == nullptr || group == nullptr || command == nullptr)
            return false;
        char line[256];
        std::snprintf(line, sizeof line, "%s|%s|%s|%d|%s|0x%x", group, layer, control, channel, command, unsigned(flags));
        m_Host.AddMapping(line);
        return true;
    }
    int32 countGroups() override { return int32(m_Groups.size()); }
    IHWRemoteGroup* createGroup(const char* kind, const char* name, int32 count, int32 offset,
                                IHWRemoteChannelMap* channels) override
    {
        if (kind == nullptr || name == nullptr || count <= 0)
            return nullptr;
        char line[256];
        std::snprintf(line, sizeof line, "group %s %s %d %d %s", kind, name, count, offset,
                      channels ? "channels" : "mixer");
        m_Host.Record(line);
        m_Groups.push_back(std::make_unique<Group>(m_Host, name, count));
        return m_Groups.back().get();
    }
    IHWRemoteGroup* getGroup(const char* name) override
    {
        for (const auto& group : m_Groups)
            if (name != nullptr && group->Name() == name)
                return group.get();
        return nullptr;
    }
    IHWRemoteChannelMap* getChannelMap(const char* kind, const char* name) override
    {
        if (kind == nullptr || name == nullptr || std::strcmp(kind, "Output") != 0)
            return nullptr;
        return &m_Outputs;
    }
    const std::string& Name() const { return m_Name; }

private:
    RemoteHost& m_Host;
    std::string m_Name;
    std::vector<std::string> m_Layers;
    std::vector<std::unique_ptr<Group>> m_Groups;
    ChannelMap m_Outputs{1};
};

RemoteHost::RemoteHost(std::function<void(const std::string&)> log) : m_Log(std::move(log)) {}

RemoteHost::~RemoteHost()
{
    Release();
    if (m_Factory != nullptr)
        m_Factory->release();
    // Kept loaded for the life of the process, as hosts keep modules: what the module
    // loaded itself stays in use.
    static auto* const loaded = new std::vector<std::unique_ptr<Platform::Bundle>>();
    if (m_Module)
        loaded->push_back(std::move(m_Module));
}

void RemoteHost::Record(const std::string& call)
{
    m_Calls.push_back(call);
    if (m_Log)
        m_Log(call);
}

bool RemoteHost::Load(const std::string& modulePath)
{
    m_Module = Platform::Bundle::Load(modulePath);
    if (!m_Module) {
        m_Error = "cannot load " + modulePath + ": " + Platform::Bundle::LastError();
        return false;
    }
    const auto getFactory = reinterpret_cast<Steinberg::GetFactoryProc>(m_Module->GetFunction("GetPluginFactory"));
    m_Factory = getFactory ? getFactory() : nullptr;
    if (m_Factory == nullptr) {
        m_Error = "no factory";
        return false;
    }
    for (Steinberg::int32 i = 0; i < m_Factory->countClasses(); ++i) {
        Steinberg::PClassInfo info{};
        if (m_Factory->getClassInfo(i, &info) != Steinberg::kResultOk ||
            std::strncmp(info.category, kRemoteDeviceCategory, sizeof info.category) != 0)
            continue;
        void* object = nullptr;
        if (m_Factory->createInstance(info.cid, IHWRemote::iid.bytes, &object) == Steinberg::kResultOk && object) {
            m_Device = static_cast<IHWRemote*>(object);
            return true;
        }
    }
    m_Error = "no remote device class";
    return false;
}

bool RemoteHost::Init()
{
    return m_Device != nullptr && m_Device->init(this);
}

bool RemoteHost::Open()
{
    return m_Device != nullptr && m_Device->open();
}

void RemoteHost::Idle()
{
    if (m_Device != nullptr)
        m_Device->onIdle();
}

bool RemoteHost::Close()
{
    return m_Device != nullptr && m_Device->close();
}

void RemoteHost::Release()
{
    if (m_Device == nullptr)
        return;
    m_Device->term();
    m_Device->release();
    m_Device = nullptr;
}

RemoteHost::Control* RemoteHost::Find(int32 address)
{
    return address >= 0 && std::size_t(address) < m_Controls.size() ? &m_Controls[std::size_t(address)] : nullptr;
}

void RemoteHost::Report(int32 address, int32 value)
{
    Control* control = Find(address);
    if (control == nullptr || m_Device == nullptr)
        return;
    SetValue(address, float(value), 0.0f, float(control->maximum), false);
    const HWRemoteControl record{control->name.c_str(), control->status, control->channel,
                                 control->number,      control->maximum, control->flags};
    m_Device->sendController(&record, address, value);
}

void RemoteHost::SetValue(int32 address, float value, float minimum, float maximum, bool floats)
{
    if (Control* control = Find(address)) {
        control->hasValue = true;
        control->floats = floats;
        control->value = value;
        control->valueMin = minimum;
        control->valueMax = maximum;
    }
}

void RemoteHost::ClearValue(int32 address)
{
    if (Control* control = Find(address))
        control->hasValue = false;
}

void RemoteHost::SetValueText(int32 address, const std::string& text)
{
    if (Control* control = Find(address)) {
        control->text = text;
        control->hasText = true;
    }
}

void RemoteHost::SendText(const std::string& text, int32 offset, int32 flag)
{
    if (m_Device != nullptr)
        m_Device->sendText(text.c_str(), offset, flag);
}

Steinberg::tresult RemoteHost::queryInterface(const Steinberg::TUID iid, void** obj)
{
    if (Steinberg::FUnknown::iid.Matches(iid) || IHWRemoteStandard::iid.Matches(iid)) {
        *obj = static_cast<IHWRemoteStandard*>(this);
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

bool RemoteHost::setRemoteProperty(int32 id, int32 value)
{
    const char code[5] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id), 0};
    Record(std::string("property ") + code + " " + std::to_string(value));
    return true;
}

bool RemoteHost::setRemoteName(const char* name)
{
    Record("name " + Text(name));
    return true;
}

bool RemoteHost::setRemoteFamilyID(int32 id)
{
    Record("family " + std::to_string(id));
    return true;
}

bool RemoteHost::open()
{
    Record("open");
    return true;
}

bool RemoteHost::close()
{
    Record("close");
    return true;
}

void RemoteHost::resetAll()
{
    Record("resetAll");
}

bool RemoteHost::addUserFunctions(const char* const*, int32 count)
{
    Record("userFunctions " + std::to_string(count));
    return true;
}

IHWRemoteBank* RemoteHost::createBank(const char* name)
{
    if (name == nullptr)
        return nullptr;
    Record("bank " + std::string(name));
    m_Banks.push_back(std::make_unique<Bank>(*this, name));
    return m_Banks.back().get();
}

IHWRemoteBank* RemoteHost::getBank(const char* name)
{
    for (const auto& bank : m_Banks)
        if (name != nullptr && bank->Name() == name)
            return bank.get();
    return nullptr;
}

void RemoteHost::doMidiEvent(const HWMidiEvent*)
{
    Record("doMidiEvent");
}

int32 RemoteHost::getMIDISysexData(const HWMidiEvent* event)
{
    return event ? event->sysexLength : 0;
}

bool RemoteHost::getMIDIData(const HWMidiEvent* event, uint8* status, uint8* data1, uint8* data2)
{
    if (event == nullptr)
        return false;
    *status = event->status;
    *data1 = event->data1;
    *data2 = event->data2;
    return true;
}

void RemoteHost::changeValue(int32 address, int32 value)
{
    Record("changeValue " + std::to_string(address) + " " + std::to_string(value));
    if (Control* control = Find(address))
        SetValue(address, float(value), 0.0f, float(control->maximum), false);
}

void RemoteHost::sendController(const HWRemoteControl*, int32 address, int32 value)
{
    Record("sendController " + std::to_string(address) + " " + std::to_string(value));
}

void RemoteHost::sendEvent(int32 status, int32 data1, int32 data2)
{
    Record("sendEvent " + std::to_string(status) + " " + std::to_string(data1) + " " + std::to_string(data2));
}

void RemoteHost::send(const HWMidiEvent*)
{
    Record("send");
}

bool RemoteHost::setBank(const char* name)
{
    Record("setBank " + Text(name));
    return true;
}

bool RemoteHost::setLayer(const char* name)
{
    Record("setLayer " + Text(name));
    return true;
}

void RemoteHost::requestReset()
{
    Record("requestReset");
}

int32 RemoteHost::addRemoteControl(const HWRemoteControl* control)
{
    if (control == nullptr || control->name == nullptr)
        return -1;
    Control added;
    added.name = control->name;
    added.status = control->status;
    added.channel = control->channel;
    added.number = control->number;
    added.maximum = control->maximum;
    added.flags = control->flags;
    m_Controls.push_back(added);
    return int32(m_Controls.size() - 1);
}

bool RemoteHost::getRemoteControl(int32 address, HWRemoteControl* control)
{
    const Control* found = Find(address);
    if (found == nullptr || control == nullptr)
        return false;
    *control = HWRemoteControl{found->name.c_str(), found->status, found->channel, found->number, found->maximum, found->flags};
    return true;
}

int32 RemoteHost::getRemoteControlAddr(const char* name)
{
    for (std::size_t i = 0; i < m_Controls.size(); ++i)
        if (name != nullptr && m_Controls[i].name == name)
            return int32(i);
    return -1;
}

void RemoteHost::forceRemoteControlUpdate(int32 address)
{
    Record("forceUpdate " + std::to_string(address));
}

bool RemoteHost::getValueProperties(int32 address, HWValueProperties* properties)
{
    const Control* control = Find(address);
    if (control == nullptr || properties == nullptr)
        return false;
    *properties = HWValueProperties{};
    if (!control->hasValue)
        return true;
    properties->flags = HWValueProperties::kHasValue | (control->floats ? HWValueProperties::kFloatValues : 0u);
    if (control->floats) {
        properties->value.f = control->value;
        properties->minimum.f = control->valueMin;
        properties->maximum.f = control->valueMax;
    } else {
        properties->value.i = int32(control->value);
        properties->minimum.i = int32(control->valueMin);
        properties->maximum.i = int32(control->valueMax);
    }
    return true;
}

bool RemoteHost::getValueText(int32 address, char* buffer, int32 size)
{
    const Control* control = Find(address);
    if (control == nullptr || !control->hasText || buffer == nullptr || size <= 0)
        return false;
    // As a host writes it: the text and its terminator, cut to the buffer.
    const std::size_t length = std::min(control->text.size(), std::size_t(size - 1));
    std::memcpy(buffer, control->text.data(), length);
    buffer[length] = '\0';
    return true;
}

bool RemoteHost::getValueName(int32 address, char* buffer, int32 size)
{
    const Control* control = Find(address);
    if (control == nullptr || buffer == nullptr || size <= 0)
        return false;
    std::snprintf(buffer, std::size_t(size), "%s", control->name.c_str());
    return true;
}

int32 RemoteHost::addTextDisplay(int32 size, int32 rows, int32 cellWidth, int32 type, bool scroll, int32 channel)
{
    char line[128];
    std::snprintf(line, sizeof line, "display %d %d %d %d %d %d", size, rows, cellWidth, type, scroll ? 1 : 0, channel);
    Record(line);
    m_Displays.push_back(std::string(std::size_t(std::max(size, 0)), ' '));
    return int32(m_Displays.size() - 1);
}

bool RemoteHost::getTextDisplayData(int32, int32, int32, char*, int32)
{
    return false;
}

bool RemoteHost::setTextDisplayData(int32, int32, int32, const char*)
{
    return false;
}

bool RemoteHost::getTextDisplayRow(int32, int32, char*, int32)
{
    return false;
}

bool RemoteHost::setTextDisplayRow(int32, int32, const char*)
{
    return false;
}

void RemoteHost::requestDisplaySwitch(int32 display, int32 mode)
{
    Record("displaySwitch " + std::to_string(display) + " " + std::to_string(mode));
}

} // namespace CubaseHost
