/*
 * Checks runtime::Bstr, an owner of a COM BSTR, where a default object holds null and one built
 * from L"" holds an allocated empty string; the two must stay apart through copies, moves, Copy()
 * and CopyOf, although View() shows both as empty.
 */
#include "runtime/Bstr.h"

#include <gtest/gtest.h>

using runtime::Bstr;

TEST(Bstr, NullAndEmptyStayDistinctThroughCopiesAndMoves) {
    Bstr null;
    Bstr empty(L"");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(null.View(), L"");
    EXPECT_EQ(empty.View(), L"");

    Bstr nullCopy(null), emptyCopy(empty);
    EXPECT_TRUE(nullCopy.IsNull());
    EXPECT_FALSE(emptyCopy.IsNull());
    EXPECT_NE(emptyCopy.Get(), empty.Get());  // a copy owns its own string

    Bstr moved(std::move(emptyCopy));
    EXPECT_FALSE(moved.IsNull());
    EXPECT_TRUE(emptyCopy.IsNull());
}

TEST(Bstr, CopyForCallerKeepsNullWithoutAllocating) {
    EXPECT_EQ(Bstr().Copy(), nullptr);
    // The pointer constructor stops at the first NUL, so this copy has length 1; only the
    // string_view constructor below keeps all three characters.
    BSTR copy = Bstr(L"a\0b").Copy();  // embedded NULs are part of a COM string
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SysStringLen(copy), 1u);
    SysFreeString(copy);
    Bstr withNul(std::wstring_view(L"a\0b", 3));
    EXPECT_EQ(withNul.View().size(), 3u);
}

TEST(Bstr, PutFreesTheOldStringAndTakesTheNewOne) {
    Bstr text(L"old");
    *text.Put() = SysAllocString(L"new");
    EXPECT_EQ(text.View(), L"new");
    EXPECT_TRUE(Bstr::CopyOf(nullptr).IsNull());
    EXPECT_EQ(Bstr::CopyOf(text.Get()).View(), L"new");
}
