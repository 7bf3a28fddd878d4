// Every picture, guide and page the system names is one of the project's own files,
// staged into the build's system root, and loads.
#include "resources/UpdatePictureList.h"
#include "resources/ViewImageList.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kResources =
    std::string(QUORVEL_TEST_STAGE_ROOT) + "/Applications/QuorvelServer.app/Contents/Resources/";

// Width and height of a PNG file; 0, 0 when it does not load.
std::pair<int, int> PngSize(const std::string& path)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    std::pair<int, int> size{0, 0};
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
        size = {cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
    cairo_surface_destroy(surface);
    return size;
}

} // namespace

TEST(Resources, EveryViewPictureIsDrawnWithItsFrames)
{
    for (const ViewImage& image : ViewImages())
        EXPECT_EQ(PngSize(kResources + image.name), std::make_pair(image.width, image.height * image.frames))
            << image.name;
}

TEST(Resources, TheShellsPicturesLoad)
{
    for (const char* name : {"QuorvelStatus.png", "QuorvelStatusAlt.png", "ball_GreenMarble.png", "ball_RedMarble.png",
                             "ball_darkMarble.png", "greenCheckMark.png", "redMark.png", "midi.png"})
        EXPECT_GT(PngSize(kResources + name).first, 0) << name;
}

TEST(Resources, EveryGuidePageNamedInTheGuideFileIsStaged)
{
    std::ifstream in(kResources + "SetupResourcesMac.xml");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    EXPECT_NE(xml.find("\"Cubase 5\""), std::string::npos);
    int pages = 0;
    // Each page element names its file; pages lie under guides/<daw>/<hw>/.
    for (std::size_t at = xml.find("file=\""); at != std::string::npos; at = xml.find("file=\"", at + 1)) {
        const std::string file = xml.substr(at + 6, xml.find('"', at + 6) - at - 6);
        bool found = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kResources + "guides"))
            found = found || entry.path().filename() == file;
        EXPECT_TRUE(found) << file;
        ++pages;
    }
    EXPECT_GT(pages, 0);
    EXPECT_TRUE(std::filesystem::exists(kResources + "gettingstarted.rtf"));
}

namespace {

// A PNG file's pixels as 0xAARRGGBB; empty when it does not load.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;

    explicit Pixels(const std::string& path)
    {
        std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
            cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
            return;
        width = cairo_image_surface_get_width(surface.get());
        height = cairo_image_surface_get_height(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                argb.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
    }
    std::uint32_t At(int x, int y) const { return argb[std::size_t(y * width + x)]; }
    // The pixels of the rectangle (clipped) for which the test holds.
    template <typename Test>
    int Count(UnitRect r, Test test) const
    {
        int n = 0;
        for (int y = std::max(0, int(r.y)); y < std::min(height, int(r.y + r.h)); ++y)
            for (int x = std::max(0, int(r.x)); x < std::min(width, int(r.x + r.w)); ++x)
                n += test(At(x, y)) ? 1 : 0;
        return n;
    }
};

int Red(std::uint32_t p) { return int(p >> 16 & 0xff); }
int Green(std::uint32_t p) { return int(p >> 8 & 0xff); }
int Blue(std::uint32_t p) { return int(p & 0xff); }
bool IsMark(std::uint32_t p) { return Red(p) > 200 && Green(p) < 60 && Blue(p) < 60; }
bool IsLitDisplay(std::uint32_t p) { return Green(p) > 170 && Red(p) > 130 && Blue(p) < 140; }
bool IsDarkInk(std::uint32_t p) { return Red(p) < 60 && Green(p) < 60 && Blue(p) < 60; }

// The part with the mark round it, outward by the ring's margin and its line.
UnitRect Ringed(UpdatePicture::Part part)
{
    const UnitRect r = UnitPartRect(part);
    const double out = UPDATE_MARK_MARGIN + 3;
    return {r.x - out, r.y - out, r.w + 2 * out, r.h + 2 * out};
}

} // namespace

// Each step's picture is the unit drawn with the part its text asks for ringed: every
// red pixel of the picture lies on a ring round that part, all round it, and the display
// is lit with text while the unit is on.
TEST(Resources, EachUpdateStepsPictureShowsTheUnitWithThePartToPressRinged)
{
    using P = UpdatePicture;
    struct Case {
        const char* file;
        P::Part part;  // what the step's text asks for
        bool on;
    } cases[] = {
        {"1.png", P::GLOBAL, true},   // press 'global'
        {"2.png", P::PAGE_UP, true},  // '^' to the OS control page
        {"3.png", P::SOFT_1, true},   // the button below 'USB1 Receive'
        {"3a.png", P::SOFT_2, true},  // ... below 'USBa Receive'
        {"4.png", P::PAGE_UP, true},  // the page up button
        {"5.png", P::DISPLAY, true},  // wait for what the screen shows
        {"6.png", P::POWER, true},    // switch it off
        {"7.png", P::POWER, false},   // switch it back on
    };
    for (const Case& c : cases) {
        const Pixels picture(kResources + "OS Update/Images/" + c.file);
        ASSERT_EQ(picture.width, UPDATE_PICTURE_WIDTH) << c.file;
        ASSERT_EQ(picture.height, UPDATE_PICTURE_HEIGHT) << c.file;
        const UnitRect whole{0, 0, double(picture.width), double(picture.height)};
        const UnitRect part = UnitPartRect(c.part);
        const int marks = picture.Count(whole, IsMark);
        EXPECT_GT(marks, int(2 * (part.w + part.h))) << c.file << ": a ring all round";
        EXPECT_EQ(picture.Count(Ringed(c.part), IsMark), marks) << c.file << ": round that part only";
        EXPECT_EQ(picture.Count(UnitPartRect(c.part), IsMark), 0) << c.file << ": the part itself shows";
        const UnitRect display = UnitPartRect(P::DISPLAY);
        const int lit = picture.Count(display, IsLitDisplay);
        if (c.on) {
            EXPECT_GT(lit, int(display.w * display.h / 2)) << c.file << ": lit";
            EXPECT_GT(picture.Count(display, IsDarkInk), 50) << c.file << ": with text";
        } else {
            EXPECT_EQ(lit, 0) << c.file << ": dark";
        }
    }
}

// The last step's picture: the desktop's list of MIDI devices with the unit's row marked.
TEST(Resources, TheMidiDevicesPictureMarksTheUnitsRow)
{
    const Pixels picture(kResources + "OS Update/Images/audiomidi.png");
    ASSERT_GT(picture.width, 0);
    const auto rowBlue = [&](int row) {
        const UnitRect band{6, 30 + 8 + 26.0 * row, double(picture.width) - 12, 24};
        return picture.Count(band, [](std::uint32_t p) { return Blue(p) > 180 && Red(p) < 90; });
    };
    EXPECT_EQ(rowBlue(0), 0);
    EXPECT_GT(rowBlue(1), 2000) << "the unit's row";
    EXPECT_EQ(rowBlue(2), 0);
}
