#include "platform/ui/Cursor.h"

#include <atomic>

namespace Platform {
namespace {

std::atomic<CursorShape> g_Shape{CursorShape::ARROW};

} // namespace

void SetCursorShape(CursorShape shape)
{
    g_Shape = shape;
}

CursorShape GetCursorShape()
{
    return g_Shape;
}

} // namespace Platform
