// Broken, looping and very deep inputs merged between two good files: each costs its own pages at most, never
// the other files' pages, the call or the process.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "EngineFixture.h"
#include "engine/MergePdfFiles.h"
#include "tests/support/PromptDriver.h"

namespace {

using testing_support::Fixture;
using testing_support::PageTexts;
using testing_support::ScratchFolder;
using Strings = std::vector<std::string>;

// The loops would run until the library's bound of a minute; the library takes a lower one from the tests.
class LowerCallBound {
public:
    LowerCallBound() { SetEnvironmentVariableW(L"PDFIUM_BRIDGE_CALL_BOUND_MS", L"2000"); }
    ~LowerCallBound() { SetEnvironmentVariableW(L"PDFIUM_BRIDGE_CALL_BOUND_MS", nullptr); }
    LowerCallBound(const LowerCallBound&) = delete;
    LowerCallBound& operator=(const LowerCallBound&) = delete;
};

struct HostileCase {
    const wchar_t* fixture;
    const wchar_t* line;  // the middle input's log line, after "Merging 3 pdf files..." and a3.pdf's line
    int32_t pages;        // what the middle input adds
    Strings texts;        // the output's pages
};

class MergeHostileInputsTest : public engine_tests::EngineTest {
protected:
    ScratchFolder folder;
    std::filesystem::path out = folder / L"out.pdf";
};

TEST_F(MergeHostileInputsTest, EachBadInputCostsItsOwnPagesOnly) {
    const Strings good{"A1", "A2", "A3", "B1", "B2"};
    const HostileCase cases[] = {
        // A page that is its own /Parent, and a /Parent loop through a /Pages node: PDFium never stops looking
        // for an inherited /MediaBox, so the call is stopped at its time bound.
        {L"selfparent.pdf", L"Error FPDF_ERR_FORMAT merging pages from selfparent.pdf", 0, good},
        {L"parentloop.pdf", L"Error FPDF_ERR_FORMAT merging pages from parentloop.pdf", 0, good},
        // Two /Pages nodes naming each other: the page the tree counts is never found.
        {L"pagesloop.pdf", L"Error FPDF_ERR_FORMAT merging pages from pagesloop.pdf", 0, good},
        // The third of three pages is missing: the two before it must not stay behind.
        {L"missingpage.pdf", L"Error FPDF_ERR_FORMAT merging pages from missingpage.pdf", 0, good},
        // Deeper than PDFium can go inside the module: a trap.
        {L"arraychain5000.pdf", L"Error FPDF_ERR_FORMAT merging pages from arraychain5000.pdf", 0, good},
        // Valid documents deeper than a 1 MB stack allows.
        {L"deeptree1000.pdf", L"Successfully merged 1 pages from deeptree1000.pdf", 1,
         {"A1", "A2", "A3", "T1", "B1", "B2"}},
        {L"arraychain300.pdf", L"Successfully merged 1 pages from arraychain300.pdf", 1,
         {"A1", "A2", "A3", "R1", "B1", "B2"}},
    };
    const LowerCallBound bound;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing_support::Narrow(c.fixture));
        engine::ResetLog();
        engine::InputTable inputs{Input(Fixture(L"a3.pdf")), Input(Fixture(c.fixture)), Input(Fixture(L"b2.pdf"))};
        std::vector<int32_t> merged;
        EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false, &merged), 0);
        const int32_t total = 5 + c.pages;
        EXPECT_EQ(Log(), LogOf({L"Merging 3 pdf files...", L"Successfully merged 3 pages from a3.pdf", c.line,
                                L"Successfully merged 2 pages from b2.pdf",
                                L"Successfully saved merged document (" + std::to_wstring(total) + L" pages) to " +
                                    out.wstring()}));
        EXPECT_EQ(merged, (std::vector<int32_t>{3, c.pages, 2}));
        EXPECT_EQ(PageTexts(out), c.texts);
        EXPECT_TRUE(testing_support::QpdfCheck(out));
    }
}

// Opening it traps inside PDFium: the merge treats it like any file PDFium cannot read (it offers the password
// prompt, as for every such file) and the pages merged before it stay.
TEST_F(MergeHostileInputsTest, AnInputThatTrapsWhileOpeningCostsItsOwnPagesOnly) {
    using testing_support::PromptDriver;
    PromptDriver driver(L"Password protection", {{L"", PromptDriver::Close::EscapeKey}});
    engine::InputTable inputs{Input(Fixture(L"a3.pdf")), Input(Fixture(L"uncountedtree5000.pdf")),
                              Input(Fixture(L"b2.pdf"))};
    std::vector<int32_t> merged;
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false, &merged), 0);
    EXPECT_EQ(driver.Prompts().size(), 1u);
    EXPECT_EQ(Log(), LogOf({L"Merging 3 pdf files...", L"Successfully merged 3 pages from a3.pdf",
                            L"Error FPDF_ERR_FORMAT reading uncountedtree5000.pdf",
                            L"Successfully merged 2 pages from b2.pdf",
                            L"Successfully saved merged document (5 pages) to " + out.wstring()}));
    EXPECT_EQ(merged, (std::vector<int32_t>{3, 0, 2}));
    EXPECT_EQ(PageTexts(out), (Strings{"A1", "A2", "A3", "B1", "B2"}));
}

}  // namespace
