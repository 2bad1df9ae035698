#include <gtest/gtest.h>

#include "engine/CallLog.h"
#include "engine/CountRangePages.h"
#include "engine/ModuleState.h"

namespace {

TEST(CountRangePages, CountsOrLogsTheWholeRange) {
    const struct {
        const wchar_t* range;
        int32_t count;
        bool logged;
    } cases[] = {
        {L"1,3,5-7", 5, false},
        {L"1 - 3 , 7", 4, false},  // blanks go on both sides of "-" and around ","
        {L"2-2", 1, false},
        {L"5-3", -1, false},  // the order of a span's ends is not checked
        {L"4-3", 0, false},
        {L"1,3,", 3, false},   // the empty item after a trailing comma is a page
        {L",", 2, false},
        {L"abc", 1, false},    // an item without a dash is never converted
        {L"", 0, false},
        {L"+2-+4", 3, false},  // a sign is part of a number
        {L"1-a", 0, true},
        {L"4,-5", 0, true},    // the first item was counted already, and is dropped
        {L"5-", 0, true},
        {L"1-2-3", 0, true},   // the last page is everything after the first dash
        {L"1-2147483648", 0, true},
        {L"1-2147483647", 2147483647, false},
        {L"1-2147483647,9", 0, true},  // the count overflows
        {L"2--2147483647", 0, true},  // the span's size overflows
    };
    for (const auto& c : cases) {
        engine::ResetLog();
        EXPECT_EQ(engine::CountRangePages(c.range), c.count) << c.range;
        const std::wstring expectedLog = c.logged ? L"Error processing range \"" + std::wstring(c.range) + L"\"\r\n" : L"";
        EXPECT_EQ(engine::LogText.View(), expectedLog) << c.range;
    }
}

}  // namespace
