#include "platform/ui/Image.h"

#include "platform/core/SystemRoot.h"

#include <cairo.h>

namespace Platform {

Image Image::ByReference(const std::string& path)
{
    Image image;
    image.path = ResolveSystemPath(path);
    cairo_surface_t* surface = cairo_image_surface_create_from_png(image.path.c_str());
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
