#pragma once
// The pictures of the on-screen view and the device classes that the build draws: each
// name with its size (one frame) and how many frames lie one below the other.
#include <vector>

struct ViewImage {
    const char* name;
    int width, height;  // one frame
    int frames;
    enum Kind { ICON, PICTURE, BACKGROUND, KNOB, KNOB_VALUE, FADER, FADER_VALUE, BUTTON, BADGE, STEP, ARROW, PROGRESS } kind;
};

inline const std::vector<ViewImage>& ViewImages()
{
    static const std::vector<ViewImage> images = {
        // Device icons (the hardware page) and device pictures (the view's pages).
        {"Glimtrove.png", 64, 64, 1, ViewImage::ICON},         {"Heliotrax.png", 64, 64, 1, ViewImage::ICON},
        {"Solvane.png", 64, 64, 1, ViewImage::ICON},           {"Solvane25.png", 64, 64, 1, ViewImage::ICON},
        {"Trovex_QJ.png", 64, 64, 1, ViewImage::ICON},         {"Trovex_QJ_Compact.png", 64, 64, 1, ViewImage::ICON},
        {"Trovex_Vuno.png", 64, 64, 1, ViewImage::ICON},       {"25QJ_MkII.png", 64, 64, 1, ViewImage::ICON},
        {"VunoQJ_MkII.png", 64, 64, 1, ViewImage::ICON},       {"iphone.png", 64, 64, 1, ViewImage::ICON},
        {"devices.png", 64, 64, 1, ViewImage::ICON},
        // The software page's plug-in formats, by the names the page asks for.
        {"AudioUnit.icns", 32, 32, 1, ViewImage::ICON},        {"ProTools.icns", 32, 32, 1, ViewImage::ICON},
        {"VSTIcon.icns", 32, 32, 1, ViewImage::ICON},          {"VST3Icon.icns", 32, 32, 1, ViewImage::ICON},
        {"kestrum_25.png", 400, 150, 1, ViewImage::PICTURE},   {"kestrum_49.png", 400, 150, 1, ViewImage::PICTURE},
        {"kestrum_61.png", 400, 150, 1, ViewImage::PICTURE},   {"trovexqj.png", 400, 150, 1, ViewImage::PICTURE},
        {"trovex_qj_compact.png", 400, 150, 1, ViewImage::PICTURE},
        {"qjmkII.png", 400, 150, 1, ViewImage::PICTURE},       {"vunoqjmkII.png", 400, 150, 1, ViewImage::PICTURE},
        {"solvane.png", 400, 150, 1, ViewImage::PICTURE},      {"solvaneoriginal.png", 400, 150, 1, ViewImage::PICTURE},
        {"heliotrax.png", 400, 150, 1, ViewImage::PICTURE},
        {"kestrum_25_fader.png", 400, 150, 1, ViewImage::PICTURE},
        {"kestrum_25_fader_rect.png", 400, 150, 1, ViewImage::PICTURE},
        {"kestrum_49_faders.png", 400, 150, 1, ViewImage::PICTURE},
        {"kestrum_49_faders_rect.png", 400, 150, 1, ViewImage::PICTURE},
        {"kestrum_61_faders.png", 400, 150, 1, ViewImage::PICTURE},
        {"kestrum_encoders.png", 400, 150, 1, ViewImage::PICTURE},
        {"kestrum_encoders_rect.png", 400, 150, 1, ViewImage::PICTURE},
        // Backgrounds of the pages.
        {"background.png", 640, 480, 1, ViewImage::BACKGROUND},
        {"kestrum_25_bg.png", 640, 480, 1, ViewImage::BACKGROUND},
        {"kestrum_49_bg.png", 640, 480, 1, ViewImage::BACKGROUND},
        {"kestrum_61_bg.png", 640, 480, 1, ViewImage::BACKGROUND},
        // The skinned controls: a still picture, and value strips of 53 (knob) and 51
        // (fader) frames, and two-frame buttons.
        {"kestrum_knob.png", 48, 48, 1, ViewImage::KNOB},
        {"kestrum_knob_selected.png", 48, 48, 1, ViewImage::KNOB},
        {"kestrum_knob_keystroke.png", 48, 48, 1, ViewImage::KNOB},
        {"kestrum_knob_nav.png", 48, 48, 1, ViewImage::KNOB},
        {"kestrum_knob_value.png", 48, 48, 53, ViewImage::KNOB_VALUE},
        {"kestrum_knob_value_selected.png", 48, 48, 53, ViewImage::KNOB_VALUE},
        {"kestrum_fader.png", 24, 96, 1, ViewImage::FADER},
        {"kestrum_fader_nav.png", 24, 96, 1, ViewImage::FADER},
        {"kestrum_fader_value.png", 24, 96, 51, ViewImage::FADER_VALUE},
        {"kestrum_fader_value_selected.png", 24, 96, 51, ViewImage::FADER_VALUE},
        {"kestrum_fader_value_inv.png", 24, 96, 51, ViewImage::FADER_VALUE},
        {"kestrum_fader_value_selected_inv.png", 24, 96, 51, ViewImage::FADER_VALUE},
        {"kestrum_button.png", 40, 24, 2, ViewImage::BUTTON},
        {"kestrum_button_selected.png", 40, 24, 2, ViewImage::BUTTON},
        {"kestrum_button_keystroke.png", 40, 24, 2, ViewImage::BUTTON},
        {"kestrum_button_selected_keystroke.png", 40, 24, 2, ViewImage::BUTTON},
        {"kestrum_button_nav.png", 40, 24, 2, ViewImage::BUTTON},
        // The firmware-update steps.
        {"round.png", 24, 24, 1, ViewImage::BADGE},            {"updates.png", 120, 40, 1, ViewImage::STEP},
        // The setup sheet: the application's icon, the connection arrows, the five steps.
        {"Quorvel2.icns", 64, 64, 1, ViewImage::ICON},
        {"Arrow_Green.png", 96, 32, 1, ViewImage::ARROW},     {"Arrow_Broken.png", 96, 32, 1, ViewImage::ARROW},
        {"Progress_1.png", 160, 16, 1, ViewImage::PROGRESS},  {"Progress_2.png", 160, 16, 1, ViewImage::PROGRESS},
        {"Progress_3.png", 160, 16, 1, ViewImage::PROGRESS},  {"Progress_4.png", 160, 16, 1, ViewImage::PROGRESS},
        {"Progress_5.png", 160, 16, 1, ViewImage::PROGRESS},
    };
    return images;
}
