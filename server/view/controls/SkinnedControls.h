#pragma once
// The knobs, buttons and faders of the skinned keyboard-family page, drawn from
// pictures: each keeps its vector-drawn base's behaviour and shows and hides picture
// children by the control's state; the value picks a frame of a film strip. Texts are
// gold with a keystroke, red otherwise. No background is painted.
//
// Thread contract: as EditControl; the pictures are switched in Draw (main thread) and
// their frame values set after each notification (server thread).
#include "server/view/controls/ButtonControl.h"
#include "server/view/controls/EncoderControl.h"
#include "server/view/controls/SliderControl.h"

#include <string>

class PNGImage;

// What the three skinned controls share: their pictures' frames follow each
// notification; a draw colours the texts and switches the pictures by the state; the
// focus picture shows while the control has the keyboard focus.
template <class Base>
class SkinnedControl : public Base {
public:
    using Base::Base;

    void NotifyControl(bool fromHardware, bool touchEvent) override;
    void Draw(cairo_t* cr) override;
    void RenderControl(cairo_t*) const override {}
    bool DrawKeyboardFocus(cairo_t* cr) override;
    void HideKeyboardFocus() override;

    virtual void ShowNormal() = 0;
    virtual void ShowSelected() = 0;
    virtual void ShowDisabled() = 0;
    PNGImage* FocusImage() const { return focus; }

protected:
    // The frames of the value pictures.
    virtual void UpdateValues() = 0;
    // Unassigned, selected or normal.
    virtual void ShowState(const EditControl::State& s);

    PNGImage* focus = nullptr;
};

class EncoderControlPNG : public SkinnedControl<EncoderControl> {
public:
    static constexpr int VALUE_FRAMES = 53;

    EncoderControlPNG(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h,
                      const std::string& base, const std::string& selected, const std::string& keystroke,
                      const std::string& value, const std::string& valueSelected, const std::string& focus);

    void DrawEncoder(cairo_t*, bool) const override {}

    void ShowNormal() override;
    void ShowSelected() override;
    void ShowDisabled() override;
    void ShowKeystroke();
    // Both value rings follow the parameter's value.
    void UpdateValue();

    PNGImage* BaseImage() const { return base; }
    PNGImage* SelectedImage() const { return selected; }
    PNGImage* KeystrokeImage() const { return keystroke; }
    PNGImage* ValueImage() const { return value; }
    PNGImage* ValueSelectedImage() const { return valueSelected; }

protected:
    void UpdateValues() override { UpdateValue(); }
    // The keystroke picture first; the rings flip and mirror with the control.
    void ShowState(const State& s) override;

private:
    PNGImage* base;
    PNGImage* selected;
    PNGImage* keystroke;
    PNGImage* value;
    PNGImage* valueSelected;
};

class ButtonControlPNG : public SkinnedControl<ButtonControl> {
public:
    static constexpr int FRAMES = 2;

    ButtonControlPNG(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h,
                     const std::string& normal, const std::string& selected, const std::string& keystroke,
                     const std::string& keystrokeSelected, const std::string& focus);

    void ShowNormal() override;
    void ShowSelected() override;
    void ShowDisabled() override;

    PNGImage* NormalImage() const { return normal; }
    PNGImage* SelectedImage() const { return selected; }
    PNGImage* KeystrokeImage() const { return keystroke; }
    PNGImage* KeystrokeSelectedImage() const { return keystrokeSelected; }

protected:
    void UpdateValues() override;

private:
    PNGImage* normal;
    PNGImage* selected;
    PNGImage* keystroke;
    PNGImage* keystrokeSelected;
};

class SliderControlPNG : public SkinnedControl<SliderControl> {
public:
    static constexpr int FRAMES = 51;

    // body: the fader's body picture, which is not loaded.
    SliderControlPNG(ViewWindow* window, IViewRow* row, int index, double x, double y, double w, double h,
                     const std::string& body, const std::string& value, const std::string& valueSelected,
                     const std::string& valueInverted, const std::string& valueSelectedInverted,
                     const std::string& focus);

    void ShowNormal() override;
    void ShowSelected() override;
    void ShowDisabled() override;

    PNGImage* ValueImage() const { return value; }
    PNGImage* ValueSelectedImage() const { return valueSelected; }
    PNGImage* ValueInvertedImage() const { return valueInverted; }
    PNGImage* ValueSelectedInvertedImage() const { return valueSelectedInverted; }

protected:
    void UpdateValues() override;

private:
    PNGImage* value;
    PNGImage* valueSelected;
    PNGImage* valueInverted;
    PNGImage* valueSelectedInverted;
};
