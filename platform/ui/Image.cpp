#include "platform/ui/Image.h"

#include "platform/core/RegularFile.h"
#include "platform/core/SystemRoot.h"

#include <cairo.h>
#include <unistd.h>

namespace Platform {
namespace {

// cairo's reader over a descriptor.
cairo_status_t ReadFrom(void* fd, unsigned char* data, unsigned int length)
{
    while (length > 0) {
        const ssize_t n = read(*static_cast<int*>(fd), data, length);
        if (n <= 0)
            return CAIRO_STATUS_READ_ERROR;
        data += n;
        length -= unsigned(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

Image Image::ByReference(const std::string& path)
{
    Image image;
    image.path = ResolveSystemPath(path);
    // Pictures come from folders others write too (a program's icon): only a regular file.
    int fd = OpenRegularFile(image.path);
    if (fd < 0)
        return image;
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadFrom, &fd);
    close(fd);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        image.width = cairo_image_surface_get_width(surface);
        image.height = cairo_image_surface_get_height(surface);
    }
    cairo_surface_destroy(surface);
    return image;
}

Image Image::Blank(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    return image;
}

} // namespace Platform
