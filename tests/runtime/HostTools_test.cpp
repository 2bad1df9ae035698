// The host-side checks that other tests rely on must themselves see what is in a PDF, or those tests
// would pass on empty readings.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using namespace testing_support;

TEST(HostTools, ReadTheSamplePagesInOrder) {
    EXPECT_EQ(PageTexts(Fixture(L"a3.pdf")), (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(PageTexts(Fixture(L"c1.pdf")), (std::vector<std::string>{"C1"}));
    EXPECT_TRUE(QpdfCheck(Fixture(L"b2.pdf")));
    EXPECT_FALSE(QpdfCheck(Fixture(L"notpdf.pdf")));
}

TEST(HostTools, ScratchFolderIsEmptyAndCopiesFixtures) {
    ScratchFolder scratch;
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
    auto copy = scratch.Copy(L"b2.pdf", L"renamed.pdf");
    EXPECT_EQ(PageTexts(copy), (std::vector<std::string>{"B1", "B2"}));
}
