// The merge and the append as the shipped 32-bit component runs them: PDFium's caller-cleans calls, the write
// callback PDFium calls back, and the prompt, end to end on real files.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "EngineFixture.h"
#include "engine/AppendPdfs.h"
#include "engine/MergePdfFiles.h"
#include "tests/support/PromptDriver.h"

namespace {

using testing_support::PageTexts;
using testing_support::PromptDriver;
using Strings = std::vector<std::string>;

class MergeOnProductArch : public engine_tests::EngineTest {
protected:
    testing_support::ScratchFolder folder;
};

TEST_F(MergeOnProductArch, MergesAProtectedInputAfterThePromptAndAppends) {
    PromptDriver driver(L"Password protection", {{L"secret", PromptDriver::Close::Ok}});
    auto out = folder / L"out.pdf";
    engine::InputTable inputs{Input(testing_support::Fixture(L"a3.pdf")),
                              Input(testing_support::Fixture(L"b2_aes256.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    EXPECT_EQ(driver.Prompts().size(), 1u);
    EXPECT_EQ(PageTexts(out), (Strings{"A1", "A2", "A3", "B1", "B2"}));
    EXPECT_TRUE(testing_support::QpdfCheck(out));

    engine::ResetLog();
    auto first = folder.Copy(L"c1.pdf");
    engine::InputTable append{Input(first), Input(out)};
    EXPECT_EQ(engine::AppendPdfs(append), 0);
    EXPECT_EQ(engine::LastErrorText.Str(), L"Successfully appended PDF.");
    EXPECT_EQ(PageTexts(first), (Strings{"C1", "A1", "A2", "A3", "B1", "B2"}));
}

}  // namespace
