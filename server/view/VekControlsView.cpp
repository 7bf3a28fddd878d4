/*
 * Covers the window with the device's picture and sets a header, a page indicator and
 * picture-drawn controls on it. The constructor swaps the base page's title bar for these, then
 * hands itself to the interface's layout, which can place controls through AddControl. Later name
 * and page changes only rewrite the two texts.
 */
#include "server/view/VekControlsView.h"

#include "server/interfaces/IViewInterface.h"
#include "server/view/ViewWindow.h"
#include "server/view/controls/SkinnedControls.h"
#include "server/view/widgets/BGRect.h"
#include "server/view/widgets/PNGImage.h"
#include "server/view/widgets/StaticText.h"

VekControlsView::VekControlsView(ViewWindow* window, IViewInterface* ui) : ControlsRootView(window, ui)
{
    auto headerText = std::make_unique<StaticText>(window, 0.01, 0.01, 0.6, 0.02, 0.02, StaticText::LEFT, false, true,
                                                   STATIC_TEXT_COLOUR);
    auto page = std::make_unique<StaticText>(window, 0.89, 0.01, 0.1, 0.02, 0.02, StaticText::RIGHT, false, true,
                                             STATIC_TEXT_COLOUR);
    RemoveTitleBar();
    AddChild(std::make_unique<BGRect>(window, DESELECT, 0, 0, 1, 1, 0));
    AddChild(std::make_unique<PNGImage>(window, 0, 0, 1, 1, ui ? ui->BackgroundImage() : std::string(), "", 1,
                                        PNGImage::FRAMES_DOWN));
    // Both texts are in place before BuildLayout runs, so a call back into this page finds them
    // set. Such a call also reaches this class's AddControl, as its own constructor body is
    // already running.
    header = AddChild(std::move(headerText));
    pageText = AddChild(std::move(page));
    if (ui)
        ui->BuildLayout(*this);
    Initialise();
}

void VekControlsView::AddControl(eControlType type, IViewRow* row, int index, double x, double y, double w, double h)
{
    ControlsRootView::AddControl(type, row, index, x, y, w, h);
    switch (type) {
    case CONTROL_ENCODER:
        // Passing a widget selects the base class's other AddControl, which takes it over, so this
        // does not call itself. The header's using-declaration keeps that overload visible beside
        // the override.
        AddControl(std::make_unique<EncoderControlPNG>(
            window, row, index, x, y, w, h, "kestrum_knob.png", "kestrum_knob_selected.png",
            "kestrum_knob_keystroke.png", "kestrum_knob_value.png", "kestrum_knob_value_selected.png",
            "kestrum_knob_nav.png"));
        break;
    case CONTROL_BUTTON:
        AddControl(std::make_unique<ButtonControlPNG>(window, row, index, x, y, w, h, "kestrum_button.png",
                                                      "kestrum_button_selected.png", "kestrum_button_keystroke.png",
                                                      "kestrum_button_selected_keystroke.png",
                                                      "kestrum_button_nav.png"));
        break;
    case CONTROL_SLIDER:
        AddControl(std::make_unique<SliderControlPNG>(
            window, row, index, x, y, w, h, "kestrum_fader.png", "kestrum_fader_value.png",
            "kestrum_fader_value_selected.png", "kestrum_fader_value_inv.png",
            "kestrum_fader_value_selected_inv.png", "kestrum_fader_nav.png"));
        break;
    default: break;
    }
}

void VekControlsView::UpdateClientName()
{
    // Without an interface the header keeps its last text.
    if (ui)
        header->SetText("Mapping: " + ui->GetTitleText());
}

void VekControlsView::NotifyPageChange()
{
    ShowPageNumber(pageText);
}
