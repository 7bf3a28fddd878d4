#pragma once
// What the client library sees of one controllable thing in a plug-in-side process: a
// wrapped plug-in instance, a virtual surface of the MIDI client program or a DAW mixer.
// The library and every client are built separately, so the order of the virtual
// operations below is the calling convention between them: never reorder, insert or
// remove one.
//
// Thread contract: the library calls a client only from inside the client's own calls
// on its connection, on the thread that makes that call. No operation may throw: the
// host entry points that lead here have no handler.
#include "SDK/include/GUID.h"
#include "SDK/include/ParamInfo.h"
#include "SDK/include/Transport.h"

namespace Quorvel {

class Connection;

// An optional editor that wants to hear about learn and mapping changes. The library
// calls the two notifications only; the operation before them keeps their place in the
// table and is never called.
class Editor {
public:
    virtual ~Editor() = default;
    virtual void Reserved() {}
    // The learn state or the learn-once mode changed.
    virtual void OnLearnChanged() = 0;
    // The mapping (quorvel) state changed.
    virtual void OnQuorvelChanged() = 0;
};

class Client {
public:
    virtual ~Client() = default;

    // Texts are written terminated into the caller's buffer: 1024 bytes for the name,
    // the manufacturer and the type, 256 for the save and instance names.
    virtual void GetName(char* buffer) const = 0;
    virtual void GetMfr(char* buffer) const = 0;
    virtual void GetType(char* buffer) const = 0;
    // The identifier of the client's kind (for a wrapper: the real plug-in).
    virtual GUID GetGUID() const = 0;
    // The name under which the server files the client's control maps.
    virtual void GetSaveName(char* buffer) const = 0;
    // Empty when the instance has no name.
    virtual void GetInstanceName(char* buffer) const = 0;
    virtual void SaveInstanceName(const char* name) = 0;

    virtual int GetNumParams() const = 0;
    // Fills the description; false leaves the defaults (empty name, 0, 100, 1).
    virtual bool GetParamInfo(int index, ParamInfo& info) = 0;
    // The value in 0..1; its display text goes into text (at most 32 characters).
    virtual float GetParamValue(int index, char* text) = 0;
    // 0..1 sets the value; 128 plus a signed step (up to 256) is a relative step.
    virtual void SetParamValue(int index, float value) = 0;

    // 0 by default; -67 marks presets that are not counted.
    virtual int GetNumPresets() const { return 0; }
    // The current preset and its name (512-byte buffer); -1 when none.
    virtual int GetCurrentPreset(char* name) const { return -1; }
    virtual void SetCurrentPreset(int preset) {}

    virtual bool SupportsTransport(_Transport transport) const { return false; }
    virtual void OnTransport(_Transport transport, float value) {}

    // The connection the client obtained from Quorvel::Connect; the library never asks.
    virtual Connection* GetConnection() = 0;
    virtual Editor* GetEditor() { return nullptr; }
    // The client interface version: from 3 touches are passed on, from 5 control hints.
    virtual int GetVersion() const { return 5; }
    // The user touched (true) or released (false) the control of this parameter.
    virtual void TouchParam(int index, bool touch) {}
    virtual int GetParamControlHint(int index) const { return 0; }
};

} // namespace Quorvel
