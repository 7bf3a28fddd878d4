// Every picture, guide and page the system names is one of the project's own files,
// staged into the build's system root, and loads.
#include "resources/ViewImageList.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
