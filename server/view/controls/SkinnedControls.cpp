/*
 * Builds knobs, buttons and faders out of stacked pictures and decides which of them show. Each
 * constructor loads its pictures as children, places the two texts and widens the control's box to
 * take them in. After that a notification only moves the film strips to a new frame, while a draw
 * recolours the texts, moves the frames again and then switches visibility and alpha by the
 * control's state. The picture members are plain pointers to children handed over through
 * AddChild, and the code uses them without null checks, so a constructor must set them before its
 * first frame update.
 */
#include "server/view/controls/SkinnedControls.h"

#include "server/view/widgets/Drawing.h"
#include "server/view/widgets/EditableText.h"
#include "server/view/widgets/PNGImage.h"
#include "server/view/widgets/StaticText.h"

namespace {

// A frame count of 1 makes a still picture; larger counts are strips whose frames lie below one
// another.
std::unique_ptr<PNGImage> Picture(ViewWindow* window, double x, double y, double w, double h, const std::string& file,
                                  int frames)
{
    return std::make_unique<PNGImage>(window, x, y, w, h, file, "", frames, PNGImage::FRAMES_DOWN);
}

// The skinned texts: gold for a keystroke control, red otherwise.
void ColourTexts(const EditControl& control, bool keystroke)
{
    const Colour& c = keystroke ? GOLD : HIGHLIGHT_RED;
    control.GetNameText()->GetLabelText()->SetTextColour(c);
    control.GetNameText()->GetCaptionText()->SetTextColour(c);
    control.GetValueText()->SetTextColour(c);
}

// The red given here is only a start: ColourTexts sets the colour again at each draw.
std::unique_ptr<EditableText> NameText(ViewWindow* window, int dataId, double x, double y, double w, double h,
                                       double size)
{
    return std::make_unique<EditableText>(window, View::RENAME_CONTROL, dataId, x, y, w, h, size, -1, true,
                                          HIGHLIGHT_RED);
}

std::unique_ptr<StaticText> ValueText(ViewWindow* window, double x, double y, double w, double h, double size)
{
    return std::make_unique<StaticText>(window, x, y, w, h, size, StaticText::CENTRE, false, true, HIGHLIGHT_RED);
}

void ShowAll(std::initializer_list<PNGImage*> images, bool show)
{
    for (PNGImage* image : images)
        image->Show(show);
}

} // namespace

// The frames are set after UpdateControl, so they show the value as that call leaves it. Which
// picture is visible does not change here; that waits for the next Draw.
template <class Base>
void SkinnedControl<Base>::NotifyControl(bool fromHardware, bool touchEvent)
{
    this->UpdateControl(fromHardware, touchEvent, true);
    UpdateValues();
}

template <class Base>
void SkinnedControl<Base>::Draw(cairo_t*)
{
    const EditControl::State s = this->GetState();
    ColourTexts(*this, s.hasKeystroke);
    // A refresh re-reads the control without a notification: the frames follow here too.
    UpdateValues();
    // This has to follow UpdateValues: the fader's ShowDisabled forces its strip to a fixed frame,
    // which a later UpdateValues would overwrite with the real value.
    ShowState(s);
}

// Being unassigned wins over emphasis. A keystroke plays no part at this level: the button looks
// at it inside ShowNormal and ShowSelected, so an unassigned button with a keystroke still gets
// the disabled look, while the knob overrides this method to put the keystroke first.
template <class Base>
void SkinnedControl<Base>::ShowState(const EditControl::State& s)
{
    if (!s.assigned)
        ShowDisabled();
    else if (this->HasEmphasis())
        ShowSelected();
    else
        ShowNormal();
}

template <class Base>
bool SkinnedControl<Base>::DrawKeyboardFocus(cairo_t*)
{
    focus->Show(true);
    return true;
}

// Only this call hides the focus picture after construction; the Show methods for the other states
// leave it alone.
template <class Base>
void SkinnedControl<Base>::HideKeyboardFocus()
{
    focus->Show(false);
}

// The template's member bodies live in this source file, so code elsewhere can link only against
// the bases instantiated here. Another base class needs its own line.
template class SkinnedControl<EncoderControl>;
template class SkinnedControl<ButtonControl>;
template class SkinnedControl<SliderControl>;

// The knob ----------------------------------------------------------------------------------

EncoderControlPNG::EncoderControlPNG(ViewWindow* window, IViewRow* row, int index, double x, double y, double w,
                                     double h, const std::string& baseFile, const std::string& selectedFile,
                                     const std::string& keystrokeFile, const std::string& valueFile,
                                     const std::string& valueSelectedFile, const std::string& focusFile)
    : SkinnedControl(window, row, index, x, y, w, h)
{
    // Inside the constructor x, y, w and h are the parameters, not the members they shadow. The
    // pictures therefore get the box as passed in, not the enlarged one set below.
    auto b = Picture(window, x, y, w, h, baseFile, 1);
    auto s = Picture(window, x, y, w, h, selectedFile, 1);
    auto k = Picture(window, x, y, w, h, keystrokeFile, 1);
    auto v = Picture(window, x, y, w, h, valueFile, VALUE_FRAMES);
    auto vs = Picture(window, x, y, w, h, valueSelectedFile, VALUE_FRAMES);
    auto f = Picture(window, x, y, w, h, focusFile, 1);
    // Vertical offsets scale with w, not h. For w = 0.1 the name starts at y - 0.02 and the value
    // at y + 0.08, each 0.012 high.
    AttachName(NameText(window, GetDataID(), x + 0.2 * w, y - 0.2 * w, 0.6 * w, 0.12 * w, 0.12 * w));
    AttachValue(ValueText(window, x + 0.2 * w, y + 0.8 * w, 0.6 * w, 0.12 * w, 0.12 * w));
    // The control's box grows past the picture to hold both texts. With w = h = 0.1 it runs from y
    // - 0.04 to y + 0.105, and the value text ends at y + 0.092.
    this->h = 1.45 * h;
    this->w = w;
    this->y = y - 0.04;
    base = AddChild(std::move(b));
    selected = AddChild(std::move(s));
    keystroke = AddChild(std::move(k));
    value = AddChild(std::move(v));
    valueSelected = AddChild(std::move(vs));
    focus = AddChild(std::move(f));
    // The base picture is left out: no state hides it, they only change its alpha.
    ShowAll({selected, keystroke, value, valueSelected, focus}, false);
    UpdateValue();
}

// Inversion and the strip's own reversal cancel out. A value of 0.25 sends 0.75 to the strip, or
// 0.25 when the control is inverted, where ShowState also flips the ring. Both rings are set, so
// the hidden one is right when it is switched in.
void EncoderControlPNG::UpdateValue()
{
    const State s = GetState();
    const float parameter = s.inverted ? 1 - s.value : s.value;
    value->SetValue(1 - parameter);
    valueSelected->SetValue(1 - parameter);
}

void EncoderControlPNG::ShowState(const State& s)
{
    // Set on both rings at every draw, so a change of mode takes effect whichever ring is visible.
    for (PNGImage* ring : {value, valueSelected}) {
        ring->SetFlipHorizontal(s.inverted);
        ring->SetMirrorHalf(s.centreBased);
    }
    // The keystroke is tested before the assignment, so a knob with only a keystroke appears at
    // full strength instead of dimmed. Emphasis makes no difference to it either.
    if (s.hasKeystroke)
        ShowKeystroke();
    else if (!s.assigned)
        ShowDisabled();
    else if (HasEmphasis())
        ShowSelected();
    else
        ShowNormal();
}

// Like the other three Show methods, this sets all four switched pictures and the base's alpha, so
// the result does not depend on which state was shown before.
void EncoderControlPNG::ShowNormal()
{
    value->Show(true);
    ShowAll({valueSelected, selected, keystroke}, false);
    base->SetAlpha(1);
}

void EncoderControlPNG::ShowSelected()
{
    ShowAll({selected, valueSelected}, true);
    ShowAll({keystroke, value}, false);
    base->SetAlpha(1);
}

void EncoderControlPNG::ShowDisabled()
{
    // With every ring hidden only the dimmed base remains; the other states put its alpha back to
    // 1.
    ShowAll({value, valueSelected, selected, keystroke}, false);
    base->SetAlpha(0.65f);
}

void EncoderControlPNG::ShowKeystroke()
{
    keystroke->Show(true);
    ShowAll({value, valueSelected, selected}, false);
    base->SetAlpha(1);
}

// The button --------------------------------------------------------------------------------

ButtonControlPNG::ButtonControlPNG(ViewWindow* window, IViewRow* row, int index, double x, double y, double w,
                                   double h, const std::string& normalFile, const std::string& selectedFile,
                                   const std::string& keystrokeFile, const std::string& keystrokeSelectedFile,
                                   const std::string& focusFile)
    : SkinnedControl(window, row, index, x, y, w, h)
{
    normal = AddChild(Picture(window, x, y, w, h, normalFile, FRAMES));
    selected = AddChild(Picture(window, x, y, w, h, selectedFile, FRAMES));
    keystroke = AddChild(Picture(window, x, y, w, h, keystrokeFile, FRAMES));
    keystrokeSelected = AddChild(Picture(window, x, y, w, h, keystrokeSelectedFile, FRAMES));
    // The focus picture reaches 0.004 beyond the button on each side, hence 0.008 more in width
    // and height.
    focus = AddChild(Picture(window, x - 0.004, y - 0.004, w + 0.008, h + 0.008, focusFile, 1));
    // For w = h = 0.1 the box ends at y + 0.15; the name runs from y + 0.087 to y + 0.1095 and the
    // value from y + 0.119 to y + 0.1415.
    this->h = 1.5 * h;
    this->w = w;
    AttachName(NameText(window, GetDataID(), x + 0.05 * w, y + 0.87 * h, 0.9 * w, 0.225 * w, 0.225 * w));
    AttachValue(ValueText(window, x + 0.05 * w, y + 1.19 * h, 0.95 * w, 0.225 * w, 0.225 * w));
    ShowAll({focus, keystroke, keystrokeSelected}, false);
    // A virtual call in a constructor reaches this class's own version. It comes last because it
    // uses all four picture pointers, which have no initial value.
    UpdateValues();
}

void ButtonControlPNG::UpdateValues()
{
    // A value of 0 sends 1 to the two-frame strips and a value of 1 sends 0. Hidden pictures are
    // set too, so a switch needs no further update.
    const float v = 1 - GetState().value;
    for (PNGImage* image : {normal, selected, keystroke, keystrokeSelected})
        image->SetValue(v);
}

void ButtonControlPNG::ShowNormal()
{
    // The keystroke picks one picture of the pair, and the other one must be hidden explicitly or
    // both would show after a keystroke is added or removed.
    const bool keys = GetState().hasKeystroke;
    (keys ? keystroke : normal)->Show(true);
    ShowAll({selected, keystrokeSelected, keys ? normal : keystroke}, false);
    // Reset even when the keystroke picture is the one showing, since ShowDisabled may have dimmed
    // this one earlier.
    normal->SetAlpha(1);
}

void ButtonControlPNG::ShowSelected()
{
    const bool keys = GetState().hasKeystroke;
    (keys ? keystrokeSelected : selected)->Show(true);
    ShowAll({normal, keystroke, keys ? selected : keystrokeSelected}, false);
    normal->SetAlpha(1);
}

void ButtonControlPNG::ShowDisabled()
{
    // The disabled look is the normal picture dimmed, with or without a keystroke. Its frame still
    // follows the value.
    normal->Show(true);
    ShowAll({selected, keystroke, keystrokeSelected}, false);
    normal->SetAlpha(0.65f);
}

// The fader ---------------------------------------------------------------------------------

SliderControlPNG::SliderControlPNG(ViewWindow* window, IViewRow* row, int index, double x, double y, double w,
                                   double h, const std::string&, const std::string& valueFile,
                                   const std::string& valueSelectedFile, const std::string& valueInvertedFile,
                                   const std::string& valueSelectedInvertedFile, const std::string& focusFile)
    : SkinnedControl(window, row, index, x, y, w, h)
{
    auto v = Picture(window, x, y, w, h, valueFile, FRAMES);
    auto vs = Picture(window, x, y, w, h, valueSelectedFile, FRAMES);
    auto vi = Picture(window, x, y, w, h, valueInvertedFile, FRAMES);
    auto vsi = Picture(window, x, y, w, h, valueSelectedInvertedFile, FRAMES);
    auto f = Picture(window, x, y, w, h, focusFile, 1);
    // With w = 0.05 and h = 0.2 the box ends at y + 0.23; the name starts at y + 0.2 and the value
    // at y + 0.214, each 0.01 high.
    this->h = 1.15 * h;
    this->w = w;
    AttachName(NameText(window, GetDataID(), x + 0.1 * w, y + h, 0.8 * w, 0.2 * w, 0.2 * w));
    AttachValue(ValueText(window, x + 0.1 * w, y + 1.07 * h, 0.8 * w, 0.2 * w, 0.2 * w));
    value = AddChild(std::move(v));
    valueSelected = AddChild(std::move(vs));
    focus = AddChild(std::move(f));
    valueInverted = AddChild(std::move(vi));
    valueSelectedInverted = AddChild(std::move(vsi));
    ShowAll({value, valueSelected, focus, valueInverted, valueSelectedInverted}, false);
    UpdateValues();
}

void SliderControlPNG::UpdateValues()
{
    // Unlike the knob, the value is not turned round for an inverted fader: 0.25 gives 0.75 on all
    // four strips, and the inverted look comes from choosing the other pair of pictures.
    const float v = 1 - GetState().value;
    for (PNGImage* image : {value, valueSelected, valueInverted, valueSelectedInverted})
        image->SetValue(v);
}

void SliderControlPNG::ShowNormal()
{
    const bool inverted = GetState().inverted;
    (inverted ? valueInverted : value)->Show(true);
    ShowAll({valueSelected, valueSelectedInverted, inverted ? value : valueInverted}, false);
    // Only this picture is ever dimmed, because ShowDisabled uses it for both directions; the
    // inverted ones need no reset.
    value->SetAlpha(1);
}

void SliderControlPNG::ShowSelected()
{
    const bool inverted = GetState().inverted;
    (inverted ? valueSelectedInverted : valueSelected)->Show(true);
    ShowAll({value, valueInverted, inverted ? valueSelected : valueSelectedInverted}, false);
    value->SetAlpha(1);
}

void SliderControlPNG::ShowDisabled()
{
    value->Show(true);
    // Puts the strip where a value of 0 would, since 1 - 0 = 1, whatever the parameter holds. It
    // lasts until UpdateValues runs again.
    value->SetValue(1);
    ShowAll({valueInverted, valueSelectedInverted, valueSelected}, false);
    value->SetAlpha(0.65f);
}

