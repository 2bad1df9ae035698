#pragma once
// The screen mouse pointer: one process-wide setting that our own windows honour in WM_SETCURSOR, so that
// a busy pointer set by one procedure shows over every window of the component until it is reset.
namespace runtime {

enum class MousePointer {
    Default = 0,    // each window shows its class cursor
    Arrow = 1,      // the standard arrow everywhere
    Hourglass = 11  // the wait cursor everywhere
};

// Stores the setting and shows its cursor at once.
void SetScreenMousePointer(MousePointer pointer);
MousePointer ScreenMousePointer() noexcept;

// For a WM_SETCURSOR handler: shows the screen pointer and returns true, or returns false when the setting is
// Default and the window's own cursor should show.
bool ApplyScreenMousePointer();

}  // namespace runtime
