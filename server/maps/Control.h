#pragma once
// One control position of a control map, bound to one parameter of the map's client or
// to a list of keystrokes. It holds what shapes hardware movement into parameter values:
// the parameter's integer range, the control's own limits and step, the pick-up state,
// the touch state and the keystrokes. The rows call it with hardware positions, encoder
// steps, button presses and touches; it sends parameter requests through the client
// proxy and tells every view bound to it that it changed.
//
// A value: maps copy controls in and out; a copy keeps every field, the client included.
// The kind of a control is read from its fields (see IsRelative and the input calls).
//
// Thread contract: no lock. Hardware input and parameter feedback run on the server
// thread; the on-screen editor's edits reach it through commands queued to that thread.
#include "SDK/include/ParamInfo.h"
#include "server/maps/KeyEvent.h"

#include <cstdint>
#include <string>
#include <vector>

class Mapping;
class ServerClient;

class Control {
public:
    // A host change this long after the last movement makes the control catch again.
    static constexpr std::uint64_t RECATCH_NANOS = 1000000000ull;
    // A relative control sends this plus its steps, untouched by the proxy's cache.
    static constexpr float RELATIVE_BASE = 128.0f;

    // Bound to nothing: default description, parameter -1.
    explicit Control(Mapping& mapping);
    // Bound to parameter index with that description; limits from its range and step.
    Control(const Quorvel::ParamInfo& info, Mapping& mapping, int index);

    // Binding and names; each tells the listeners.
    void SetParamIndex(int index, bool keepInfo);
    int GetParamIndex() const { return paramIndex; }
    void SetName(const char* text);
    const char* GetName() const { return info.name; }
    // A name the user typed survives later renames by the client.
    void SetOriginalName(const char* text);
    const std::string& GetOriginalName() const { return originalName; }
    void SetKeystroke(const std::vector<KeyEvent>& keys);
    const std::vector<KeyEvent>& GetKeystrokes() const { return keystrokes; }
    void RequestNameFromClient();
    // The user edited the range of a named control that is bound or has keystrokes.
    bool RangeOverridden() const;

    // Range and limits; each keeps high and low inside the range and tells the listeners.
    void SetRange(float max, float min, bool overridden);
    void SetLimits(float high, float low, float step);
    void SetStep(float step);
    void SetMin(float min);
    void SetMax(float max);
    void SetLow(float low);
    void SetHigh(float high);
    void RestrictRange();
    const Quorvel::ParamInfo& GetInfo() const { return info; }
    float GetMin() const { return float(info.min); }
    float GetMax() const { return float(info.max); }
    float GetHigh() const { return high; }
    float GetLow() const { return low; }
    float GetStep() const { return step; }

    // The defaults a row gives a freshly bound control.
    void SetPotDefault();
    void SetEncoderDefault();
    void FixEncoderStep();
    void SetButtonDefault();

    // Hardware input; t is the event's time stamp in nanoseconds.
    // x is the position 0..1; true when a value was sent (pick-up may hold it back).
    bool UpdateValueFromController(float x, std::uint64_t t, bool force);
    // Remembers where a control stands on a page that is not shown; sends nothing.
    void UpdateValueFromControllerOffline(float x);
    // An encoder moved n (signed, accelerated) steps.
    void Increment(int n, std::uint64_t t);
    // The value n steps away from the current one, without sending.
    float Increment(int n) const;
    void ButtonPress(bool pressed, std::uint64_t t);
    // raw: the proxy does not record the touch.
    void Touch(bool touched, std::uint64_t t, bool raw);
    void SetValue(float v, std::uint64_t t);

    // Parameter feedback: the parameter changed; fromServer when this server set it.
    void UpdateCatchValue(bool fromServer);
    // Pick-up starts over.
    void InvalidateCatchValue();
    // The client's cached normalised value (0 when unbound).
    float GetValue() const;
    bool IsEqualWithinStepSize(float a, float b) const;

    // Display.
    std::string GetValueString() const;
    bool IsCentreBased() const;
    bool IsButtonLit(float value) const;
    bool IsRelative() const { return step == 0.0f && high == 0.0f && low == 0.0f; }
    bool IsToggle() const;
    static int StepToDivs(float step, float min, float max);
    static float DivsToStep(float divs, float min, float max);

    bool IsTouched() const { return touched; }
    bool IsCaught() const { return caught; }
    float GetHardwareValue() const { return hardwareValue; }
    float GetCatchValue() const { return catchValue; }
    std::uint64_t GetLastTouchTime() const { return lastTouchTime; }
    ServerClient* GetClient() const { return client; }

    // A float as an integer, towards zero; NaN gives 0 and the ends of the int range hold.
    static int Truncate(float value);

private:
    // Parameter units to 0..1; a parameter without a range gives 0.
    float Normalise(float value) const;
    float HighN() const { return Normalise(high); }
    float LowN() const { return Normalise(low); }
    float Lo() const;
    float Hi() const;
    void StoreStep(float value);
    void SendRaw(float value, std::uint64_t t);
    void TellListeners();

    Quorvel::ParamInfo info;
    int paramIndex = -1;
    std::string originalName;
    bool caught = false;
    float hardwareValue = -1.0f;
    float catchValue = 0.0f;
    bool rangeOverridden = false;
    bool touched = false;
    std::vector<KeyEvent> keystrokes;
    float high;
    float low;
    float step;
    ServerClient* client;
    std::uint64_t lastTouchTime = 0;
};
