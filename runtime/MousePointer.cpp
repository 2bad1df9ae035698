/*
 * Holds the process-wide pointer setting atomically, so any thread may set or read it, and maps
 * each setting to a shared system cursor.
 */
#include "MousePointer.h"

#include <windows.h>

#include <atomic>

namespace runtime {

namespace {
std::atomic<MousePointer> screenPointer{MousePointer::Default};

// Arrow and Default both map to the arrow; only Hourglass gets the wait cursor.
LPCWSTR CursorName(MousePointer pointer) {
    switch (pointer) {
        case MousePointer::Hourglass: return IDC_WAIT;
        case MousePointer::Arrow:
        case MousePointer::Default: break;
    }
    return IDC_ARROW;
}
}  // namespace

void SetScreenMousePointer(MousePointer pointer) {
    screenPointer.store(pointer);
    // Shared system cursors: LoadCursorW hands out the same handle every time, nothing to free.
    SetCursor(LoadCursorW(nullptr, CursorName(pointer)));
}

MousePointer ScreenMousePointer() noexcept { return screenPointer.load(); }

bool ApplyScreenMousePointer() {
    MousePointer pointer = screenPointer.load();
    // With Default the cursor is left to the window's class.
    if (pointer == MousePointer::Default) return false;
    SetCursor(LoadCursorW(nullptr, CursorName(pointer)));
    return true;
}

}  // namespace runtime
