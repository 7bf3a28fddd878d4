/*
 * Implements the device base as a thin layer over the stored service interface. init stores the
 * pointer, and the calls that reach the host go through it. The host-facing ones tolerate a
 * missing interface, answering false or doing nothing, while the helpers after them use it
 * untested, so a device must get a non-null pointer through init before it calls one. Lifetime is
 * by reference count: the object deletes itself when the last reference is released.
 */
#include "HWRemoteBase.h"

namespace HWRemote {

Steinberg::tresult HWRemoteBase::queryInterface(const Steinberg::TUID iid, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kInvalidArgument;
    // All three identifiers give the same IHWRemote pointer, so a caller comparing the results
    // sees one object.
    if (FUnknown::iid.Matches(iid) || Steinberg::IPluginBase::iid.Matches(iid) || IHWRemote::iid.Matches(iid)) {
        // The caller owns this reference and has to release it.
        addRef();
        *obj = static_cast<IHWRemote*>(this);
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

uint32 HWRemoteBase::addRef()
{
    return ++m_RefCount;
}

uint32 HWRemoteBase::release()
{
    // The count is kept in a local because the member is gone after the delete; the single atomic
    // decrement lets exactly one caller see 0.
    const uint32 count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

// Null is accepted and still gives true, so a derived init has to test the pointer itself, as
// HWRemoteQJ::init does. No reference is taken; the interface must outlive its use here.
bool HWRemoteBase::init(IHWRemoteStandard* standard)
{
    m_Standard = standard;
    return true;
}

bool HWRemoteBase::open()
{
    return m_Standard != nullptr && m_Standard->open();
}

bool HWRemoteBase::close()
{
    return m_Standard != nullptr && m_Standard->close();
}

void HWRemoteBase::resetAll()
{
    if (m_Standard != nullptr)
        m_Standard->resetAll();
}

// The host-facing entry, which a device may override; changeValueStandard reaches the same service
// without passing through such an override.
void HWRemoteBase::changeValue(int32 address, int32 value)
{
    if (m_Standard != nullptr)
        m_Standard->changeValue(address, value);
}

void HWRemoteBase::doMidiEvent(const HWMidiEvent* event)
{
    if (m_Standard != nullptr)
        m_Standard->doMidiEvent(event);
}

void HWRemoteBase::sendController(const HWRemoteControl* control, int32 address, int32 value)
{
    if (m_Standard != nullptr)
        m_Standard->sendController(control, address, value);
}

bool HWRemoteBase::setRemoteProperty(int32 id, int32 value) { return m_Standard->setRemoteProperty(id, value); }
bool HWRemoteBase::setRemoteName(const char* name) { return m_Standard->setRemoteName(name); }
bool HWRemoteBase::setRemoteFamilyID(int32 id) { return m_Standard->setRemoteFamilyID(id); }
bool HWRemoteBase::addUserFunctions(const char* const* names, int32 count) { return m_Standard->addUserFunctions(names, count); }
IHWRemoteBank* HWRemoteBase::createBank(const char* name) { return m_Standard->createBank(name); }
IHWRemoteBank* HWRemoteBase::getBank(const char* name) { return m_Standard->getBank(name); }
int32 HWRemoteBase::getMIDISysexData(const HWMidiEvent* event) { return m_Standard->getMIDISysexData(event); }
bool HWRemoteBase::getMIDIData(const HWMidiEvent* event, uint8* status, uint8* data1, uint8* data2)
{
    return m_Standard->getMIDIData(event, status, data1, data2);
}
void HWRemoteBase::changeValueStandard(int32 address, int32 value) { m_Standard->changeValue(address, value); }
void HWRemoteBase::sendEventStandard(int32 status, int32 data1, int32 data2) { m_Standard->sendEvent(status, data1, data2); }
void HWRemoteBase::sendStandard(const HWMidiEvent* event) { m_Standard->send(event); }
bool HWRemoteBase::setBankStandard(const char* name) { return m_Standard->setBank(name); }
bool HWRemoteBase::setLayerStandard(const char* name) { return m_Standard->setLayer(name); }
void HWRemoteBase::requestReset() { m_Standard->requestReset(); }
// HWRemoteQJ takes a negative result as failure and relies on the addresses following the order of
// these calls.
int32 HWRemoteBase::addRemoteControl(const HWRemoteControl* control) { return m_Standard->addRemoteControl(control); }
bool HWRemoteBase::getRemoteControl(int32 address, HWRemoteControl* control) { return m_Standard->getRemoteControl(address, control); }
int32 HWRemoteBase::getRemoteControlAddr(const char* name) { return m_Standard->getRemoteControlAddr(name); }
void HWRemoteBase::forceRemoteControlUpdate(int32 address) { m_Standard->forceRemoteControlUpdate(address); }
bool HWRemoteBase::getValueProperties(int32 address, HWValueProperties* properties)
{
    return m_Standard->getValueProperties(address, properties);
}
// size is the room in buffer, passed on unchanged; PullCtrlValue sets its own terminator after the
// call rather than relying on one.
bool HWRemoteBase::getValueText(int32 address, char* buffer, int32 size) { return m_Standard->getValueText(address, buffer, size); }
bool HWRemoteBase::getValueName(int32 address, char* buffer, int32 size) { return m_Standard->getValueName(address, buffer, size); }
// For HWRemoteQJ this is one row of 3200 characters in cells of 25.
int32 HWRemoteBase::addTextDisplay(int32 size, int32 rows, int32 cellWidth, int32 type, bool scroll, int32 channel)
{
    return m_Standard->addTextDisplay(size, rows, cellWidth, type, scroll, channel);
}
bool HWRemoteBase::getTextDisplayData(int32 display, int32 row, int32 column, char* buffer, int32 size)
{
    return m_Standard->getTextDisplayData(display, row, column, buffer, size);
}
bool HWRemoteBase::setTextDisplayData(int32 display, int32 row, int32 column, const char* text)
{
    return m_Standard->setTextDisplayData(display, row, column, text);
}
bool HWRemoteBase::getTextDisplayRow(int32 display, int32 row, char* buffer, int32 size)
{
    return m_Standard->getTextDisplayRow(display, row, buffer, size);
}
bool HWRemoteBase::setTextDisplayRow(int32 display, int32 row, const char* text)
{
    return m_Standard->setTextDisplayRow(display, row, text);
}
void HWRemoteBase::requestDisplaySwitch(int32 display, int32 mode) { m_Standard->requestDisplaySwitch(display, mode); }

} // namespace HWRemote
