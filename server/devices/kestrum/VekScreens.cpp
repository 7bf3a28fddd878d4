#include "server/devices/kestrum/VekScreens.h"

#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/MappingInterface.h"
#include "server/view/widgets/ControlsViewSwitch.h"
#include "server/view/widgets/PNGImage.h"
#include "server/view/widgets/StaticMultilineText.h"

#include <memory>

namespace {

// The fader pages place their pictures at these six-digit fractions; the encoder pages
// at the exact ones.
constexpr VekRect FADERS_25{0.1125, 0.0703125, 0.040625, 0.134375};
constexpr VekRect ENCODERS_25{0.3359375, 0.0703125, 0.1546875, 0.1015625};
constexpr VekRect FADERS_ON_FADER_PAGE{0.092188, 0.070312, 0.275, 0.134375};
constexpr VekRect ENCODERS_ON_FADER_PAGE{0.553125, 0.070312, 0.154688, 0.101562};
constexpr VekRect FADERS_ON_ENCODER_PAGE{0.0921875, 0.0703125, 0.275, 0.134375};
constexpr VekRect ENCODERS_ON_ENCODER_PAGE{0.553125, 0.0703125, 0.1546875, 0.1015625};

constexpr const char* ENCODERS = "kestrum_encoders.png";
constexpr const char* ENCODERS_HIGHLIGHT = "kestrum_encoders_rect.png";

constexpr VekSection kFaders25{"kestrum_25_fader.png", "kestrum_25_fader_rect.png", FADERS_25, ENCODERS,
                               ENCODERS_25};
constexpr VekSection kFaders49{"kestrum_49_faders.png", "kestrum_49_faders_rect.png", FADERS_ON_FADER_PAGE, ENCODERS,
                               ENCODERS_ON_FADER_PAGE};
constexpr VekSection kFaders61{"kestrum_61_faders.png", "kestrum_49_faders_rect.png", FADERS_ON_FADER_PAGE, ENCODERS,
                               ENCODERS_ON_FADER_PAGE};
constexpr VekSection kEncoders25{ENCODERS, ENCODERS_HIGHLIGHT, ENCODERS_25, "kestrum_25_fader.png", FADERS_25};
constexpr VekSection kEncoders{ENCODERS, ENCODERS_HIGHLIGHT, ENCODERS_ON_ENCODER_PAGE, "kestrum_49_faders.png",
                               FADERS_ON_ENCODER_PAGE};

constexpr VekRect HELP_TEXT{0.19, 0.14, 0.8, 0.4};
constexpr double HELP_FONT = 0.02;

std::unique_ptr<PNGImage> Picture(View::View& page, const char* file, const VekRect& r)
{
    return std::make_unique<PNGImage>(page.GetWindow(), r.x, r.y, r.w, r.h, file, "", 1, PNGImage::FRAMES_DOWN);
}

} // namespace

const VekSection& VekFaderSection(int keys)
{
    return keys == 25 ? kFaders25 : keys == 61 ? kFaders61 : kFaders49;
}

const VekSection& VekEncoderSection(int keys)
{
    return keys == 25 ? kEncoders25 : kEncoders;
}

const char* VekBackground(int keys)
{
    return keys == 25 ? "kestrum_25_bg.png" : keys == 61 ? "kestrum_61_bg.png" : "kestrum_49_bg.png";
}

void ProcessVekRelease(MappingInterface& ui, const QuorvelEvent& event)
{
    if (event.value != 0.0f)
        return;
    if (event.code == QUORVEL_LEARN)
        ui.EnableLearn(!ui.Learn(), true);
    else if (event.code == QUORVEL_LEARN_OFF)
        ui.EnableLearn(false, true);
    else if (event.code == QUORVEL_VIEW)
        ui.GetDevice().OnViewPress(static_cast<IViewInterface&>(ui));
}

void AddVekSection(View::View& page, const VekSection& section)
{
    page.AddChild(Picture(page, section.picture, section.place));
    page.AddChild(Picture(page, section.highlight, section.place));
    const VekRect& r = section.partnerPlace;
    // No interface: the switch asks the window for the partner's page.
    page.AddChild(std::make_unique<ControlsViewSwitch>(page.GetWindow(), -1, r.x, r.y, r.w, r.h, nullptr,
                                                       section.partnerPicture));
}

void AddVekBackground(View::View& page, const char* picture)
{
    page.AddChild(Picture(page, picture, {0, 0, 1, 1}));
}

void AddVekHelpText(View::View& page, const std::string& text)
{
    auto help = std::make_unique<StaticMultilineText>(page.GetWindow(), HELP_TEXT.x, HELP_TEXT.y, HELP_TEXT.w,
                                                      HELP_TEXT.h, HELP_FONT);
    help->SetText(text);
    help->RequestRedraw();
    page.AddChild(std::move(help));
}
