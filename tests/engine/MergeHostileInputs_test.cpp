// Broken, looping and very deep inputs merged between two good files: each costs its own pages at most, never
// the other files' pages, the call or the process.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "EngineFixture.h"
#include "engine/MergePdfFiles.h"
#include "tests/support/PromptDriver.h"

namespace {

using testing_support::Fixture;
using testing_support::PageTexts;
using testing_support::ScratchFolder;
using Strings = std::vector<std::string>;

using testing_support::ScopedEnvironmentVariable;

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
    // The loops are stopped at the library's bound; a lower one keeps the test short.
    const ScopedEnvironmentVariable bound(L"PDFIUM_BRIDGE_CALL_BOUND_MS", L"2000");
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

// A file that makes PDFium loop costs a bound sized to its few bytes, not the minute a large save may need.
TEST_F(MergeHostileInputsTest, ASmallLoopingFileHoldsTheCallForSecondsNotAMinute) {
    engine::InputTable inputs{Input(Fixture(L"a3.pdf")), Input(Fixture(L"selfparent.pdf")), Input(Fixture(L"b2.pdf"))};
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false, nullptr), 0);
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_LT(elapsed, 10'000u);
    EXPECT_EQ(Log(), LogOf({L"Merging 3 pdf files...", L"Successfully merged 3 pages from a3.pdf",
                            L"Error FPDF_ERR_FORMAT merging pages from selfparent.pdf",
                            L"Successfully merged 2 pages from b2.pdf",
                            L"Successfully saved merged document (5 pages) to " + out.wstring()}));
}

// When PDFium's memory cannot grow, the files are not to blame: the input being merged then, and every later
// one, is logged with PDFium's "unknown error", the merge ends without saving anything broken, and the memory
// is given back, so that the next merge works.
TEST_F(MergeHostileInputsTest, RunningOutOfMemoryIsNoFilesFaultAndSavesNothing) {
    using testing_support::PromptDriver;
    constexpr int Count = 12;
    engine::InputTable inputs;
    for (int i = 0; i < Count; ++i) {
        const auto path = folder / (L"padded" + std::to_wstring(i) + L".pdf");
        // PDFium keeps a copy of each page's 6 MB stream in the merged document.
        std::ofstream(path, std::ios::binary) << testing_support::PaddedPagePdf("P1", 6u << 20);
        inputs.push_back(Input(path));
    }
    // Should the memory run out while an input is opened rather than merged, the merge offers the password
    // prompt, as it does for every input that does not open; nobody answers it here.
    PromptDriver driver(L"Password protection", {{L"", PromptDriver::Close::EscapeKey}});
    // A lower memory limit, so that running out of it takes a few inputs.
    const ScopedEnvironmentVariable limit(L"PDFIUM_BRIDGE_MEMORY_LIMIT_MB", L"64");
    std::vector<int32_t> merged;
    EXPECT_NE(engine::MergePdfFiles(out.wstring(), inputs, false, &merged), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_LE(driver.Prompts().size(), 1u);

    const std::wstring log = Log();
    EXPECT_EQ(log.find(L"FPDF_ERR_FORMAT"), std::wstring::npos) << testing_support::Narrow(log);
    int mergedCount = 0;
    while (mergedCount < Count && merged[static_cast<size_t>(mergedCount)] == 1) ++mergedCount;
    ASSERT_GT(mergedCount, 0) << "the limit left no room for one input";
    ASSERT_LT(mergedCount, Count) << "the memory never ran out";
    std::vector<std::wstring> lines{L"Merging 12 pdf files..."};
    for (int i = 0; i < Count; ++i) {
        const std::wstring name = L"padded" + std::to_wstring(i) + L".pdf";
        if (i < mergedCount) {
            lines.push_back(L"Successfully merged 1 pages from " + name);
        } else if (i == mergedCount && driver.Prompts().size() == 1) {
            lines.push_back(L"Error FPDF_ERR_UNKNOWN reading " + name);
        } else {
            lines.push_back(L"Error FPDF_ERR_UNKNOWN merging pages from " + name);
        }
    }
    lines.push_back(L"Error FPDF_ERR_UNKNOWN trying to save output file.");
    EXPECT_EQ(log, LogOf(lines));

    engine::ResetLog();
    engine::InputTable small{Input(Fixture(L"a3.pdf")), Input(Fixture(L"b2.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), small, false, nullptr), 0);
    EXPECT_EQ(PageTexts(out), (Strings{"A1", "A2", "A3", "B1", "B2"}));
}

}  // namespace
