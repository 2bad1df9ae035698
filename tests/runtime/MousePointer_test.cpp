/*
 * Checks that setting the screen mouse pointer changes the cursor at once, that
 * ApplyScreenMousePointer puts a set cursor back after something else replaced it, and that the
 * Default setting leaves the current cursor alone and reports false.
 */
#include "runtime/MousePointer.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(MousePointer, SettingShowsItsCursorAndResetGivesTheArrow) {
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, wait);

    runtime::SetScreenMousePointer(runtime::MousePointer::Hourglass);
    EXPECT_EQ(runtime::ScreenMousePointer(), runtime::MousePointer::Hourglass);
    EXPECT_EQ(GetCursor(), wait);
    // Clearing the cursor proves that Apply itself restores the hourglass.
    SetCursor(nullptr);
    EXPECT_TRUE(runtime::ApplyScreenMousePointer());
    EXPECT_EQ(GetCursor(), wait);

    runtime::SetScreenMousePointer(runtime::MousePointer::Arrow);
    EXPECT_EQ(runtime::ScreenMousePointer(), runtime::MousePointer::Arrow);
    EXPECT_EQ(GetCursor(), arrow);

    // With the default setting a window keeps its own class cursor.
    runtime::SetScreenMousePointer(runtime::MousePointer::Default);
    SetCursor(wait);
    EXPECT_FALSE(runtime::ApplyScreenMousePointer());
    EXPECT_EQ(GetCursor(), wait);
}

}  // namespace
