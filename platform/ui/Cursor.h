#pragma once
// The mouse cursor's shape, headless: the shape last set is kept for tests.
//
// Thread contract: any thread.
namespace Platform {

enum class CursorShape { ARROW, OPERATION_NOT_ALLOWED };

void SetCursorShape(CursorShape shape);
CursorShape GetCursorShape();

} // namespace Platform
