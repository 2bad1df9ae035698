#include "engine/MergePdfFiles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <shlobj.h>

#include "EngineFixture.h"
#include "runtime/MousePointer.h"
#include "runtime/RuntimeError.h"
#include "tests/support/PromptDriver.h"

namespace {

using engine_tests::EFail;
using engine_tests::EInvalidArg;
using testing_support::Fixture;
using testing_support::PageTexts;
using testing_support::PromptDriver;
using testing_support::ScratchFolder;
using testing_support::SystemText;
using Close = PromptDriver::Close;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr wchar_t EnglishTitle[] = L"Password protection";

std::wstring EnglishPrompt(const std::wstring& fileName) {
    return L"'" + fileName + L"' : This document appears to be protected.\r\n\r\nPlease enter the password";
}

class MergePdfFilesTest : public engine_tests::EngineTest {
protected:
    ScratchFolder folder;
    fs::path out = folder / L"out.pdf";
};

TEST_F(MergePdfFilesTest, MergesInTableOrderIntoANewNormalFile) {
    engine::InputTable inputs{Input(Fixture(L"a3.pdf")), Input(Fixture(L"b2.pdf")), Input(Fixture(L"c1.pdf"))};
    std::vector<int32_t> merged;
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false, &merged), 0);
    EXPECT_EQ(Log(), LogOf({L"Merging 3 pdf files...", L"Successfully merged 3 pages from a3.pdf",
                            L"Successfully merged 2 pages from b2.pdf", L"Successfully merged 1 pages from c1.pdf",
                            L"Successfully saved merged document (6 pages) to " + out.wstring()}));
    EXPECT_EQ(engine::LastErrorText.Str(), L"Successfully saved merged document (6 pages) to " + out.wstring());
    EXPECT_EQ(merged, (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(PageTexts(out), (Strings{"A1", "A2", "A3", "B1", "B2", "C1"}));
    EXPECT_TRUE(testing_support::QpdfCheck(out));
    EXPECT_EQ(GetFileAttributesW(out.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(MergePdfFilesTest, TheShellLearnsOfANewOutputButNotOfAnAppendModeOne) {
    engine_tests::ShellNotifications shell(folder.path());
    ASSERT_TRUE(shell.ok());
    engine::InputTable inputs{Input(Fixture(L"c1.pdf")), Input(Fixture(L"b2.pdf"))};
    ASSERT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    auto events = shell.Collect(300);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SHCNE_CREATE);
    EXPECT_EQ(events[0].path, out.wstring());

    ASSERT_EQ(engine::MergePdfFiles((folder / L"hidden.pdf").wstring(), inputs, true), 0);
    EXPECT_TRUE(shell.Collect(300).empty());
}

TEST_F(MergePdfFilesTest, AppendModeWritesAHiddenFileWithoutTheSavedLine) {
    engine::InputTable inputs{Input(Fixture(L"c1.pdf")), Input(Fixture(L"b2.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, true), 0);
    // No saved line in append mode: the append logs its own ending.
    EXPECT_EQ(Log(), LogOf({L"Merging 2 pdf files...", L"Successfully merged 1 pages from c1.pdf",
                            L"Successfully merged 2 pages from b2.pdf"}));
    EXPECT_EQ(PageTexts(out), (Strings{"C1", "B1", "B2"}));
    EXPECT_NE(GetFileAttributesW(out.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(MergePdfFilesTest, ReplacesAnExistingOutput) {
    folder.Copy(L"d4.pdf", L"out.pdf");
    engine::InputTable inputs{Input(Fixture(L"c1.pdf")), Input(Fixture(L"b2.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, true), 0);
    EXPECT_EQ(PageTexts(out), (Strings{"C1", "B1", "B2"}));
    EXPECT_EQ((GetFileAttributesW(out.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0, !engine_tests::UnderWine());
}

TEST_F(MergePdfFilesTest, RefusesASingleEntryBeforeCreatingAnything) {
    engine::InputTable inputs{Input(Fixture(L"a3.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), EInvalidArg);
    EXPECT_EQ(Log(), LogOf({L"Error: One or more files must be selected to merge."}));
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(MergePdfFilesTest, AnOutputThatCannotBeCreatedEndsTheCallWithItsCode) {
    fs::path unreachable = folder / L"no such folder" / L"out.pdf";
    engine::InputTable inputs{Input(Fixture(L"a3.pdf")), Input(Fixture(L"b2.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(unreachable.wstring(), inputs, false), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Log(), LogOf({L"Merging 2 pdf files...", L"Error creating output file: 3, " + SystemText(3)}));
    EXPECT_EQ(engine::OutputHandle, INVALID_HANDLE_VALUE);
}

// Each kind of unusable first input is logged (after the loader's own line, where it has one) and skipped;
// the second input still makes the output.
TEST_F(MergePdfFilesTest, AnUnusableInputIsLoggedAndSkipped) {
    struct Case {
        const char* name;
        std::wstring fixture;
        std::wstring range;
        std::function<void(const fs::path&)> prepare;
        std::function<std::vector<std::wstring>(const fs::path&)> lines;
    };
    std::unique_ptr<engine_tests::HeldOpen> hold;
    std::unique_ptr<engine_tests::ReadOnlyFile> readOnly;
    const std::vector<Case> cases = {
        {"empty file", L"zero.pdf", L"", nullptr,
         [](const fs::path& p) {
             return std::vector<std::wstring>{L"Zero length file, can't load " + p.wstring(),
                                              L"Failed to load zero.pdf: 24, " + SystemText(24)};
         }},
        {"read-only file", L"a3.pdf", L"",
         [&readOnly](const fs::path& p) {
             readOnly = std::make_unique<engine_tests::ReadOnlyFile>(p);
             ASSERT_TRUE(readOnly->ok());
         },
         [](const fs::path& p) {
             return std::vector<std::wstring>{L"Failed to open file " + p.wstring() + L", error=5, " + SystemText(5),
                                              L"Failed to load a3.pdf: 5, " + SystemText(5)};
         }},
        {"held open for reading without write sharing", L"a3.pdf", L"",
         [&hold](const fs::path& p) {
             hold = std::make_unique<engine_tests::HeldOpen>(p, GENERIC_READ, FILE_SHARE_READ);
             ASSERT_TRUE(hold->ok());
         },
         [](const fs::path& p) {
             return std::vector<std::wstring>{L"Failed to open file " + p.wstring() + L", error=32, " + SystemText(32),
                                              L"Failed to load a3.pdf: 32, " + SystemText(32)};
         }},
        {"no pages", L"nopages.pdf", L"", nullptr,
         [](const fs::path&) { return std::vector<std::wstring>{L"Error: No pages found in nopages.pdf:: skipping"}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetLog();
        fs::path input = folder.Copy(c.fixture);
        if (c.prepare) c.prepare(input);
        engine::InputTable inputs{Input(input, c.range), Input(Fixture(L"b2.pdf"))};
        std::vector<int32_t> merged;
        EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false, &merged), 0);
        std::vector<std::wstring> expected{L"Merging 2 pdf files..."};
        for (auto& line : c.lines(input)) expected.push_back(line);
        expected.push_back(L"Successfully merged 2 pages from b2.pdf");
        expected.push_back(L"Successfully saved merged document (2 pages) to " + out.wstring());
        EXPECT_EQ(Log(), LogOf(expected));
        EXPECT_EQ(merged, (std::vector<int32_t>{0, 2}));
        EXPECT_EQ(PageTexts(out), (Strings{"B1", "B2"}));
        hold.reset();
        readOnly.reset();
        fs::remove(input);
    }
}

// PDFium sets no error of its own for a failed import, so the name logged is whatever it last reported.
TEST_F(MergePdfFilesTest, AFailedImportIsLoggedAndSkipped) {
    engine::InputTable inputs{Input(Fixture(L"a3.pdf"), L"9"), Input(Fixture(L"b2.pdf"))};
    std::vector<int32_t> merged;
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false, &merged), 0);
    const std::wstring log = Log();
    const std::wstring head = LogOf({L"Merging 2 pdf files..."}) + L"Error FPDF_ERR_";
    const std::wstring tail = L" merging pages from a3.pdf\r\n" +
                              LogOf({L"Successfully merged 2 pages from b2.pdf",
                                     L"Successfully saved merged document (2 pages) to " + out.wstring()});
    EXPECT_TRUE(log.starts_with(head) && log.ends_with(tail)) << testing_support::Narrow(log);
    EXPECT_EQ(merged, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(PageTexts(out), (Strings{"B1", "B2"}));
}

TEST_F(MergePdfFilesTest, APageRangeImportsOnlyThosePagesAndCountsThem) {
    engine::InputTable inputs{Input(Fixture(L"d4.pdf"), L"1,3-4"), Input(Fixture(L"a3.pdf"), L"2")};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    EXPECT_EQ(Log(), LogOf({L"Merging 2 pdf files...", L"Successfully merged 3 pages from d4.pdf",
                            L"Successfully merged 1 pages from a3.pdf",
                            L"Successfully saved merged document (4 pages) to " + out.wstring()}));
    EXPECT_EQ(PageTexts(out), (Strings{"D1", "D3", "D4", "A2"}));
}

TEST_F(MergePdfFilesTest, WhenNothingMergesTheOutputStaysEmpty) {
    engine::InputTable inputs{Input(Fixture(L"nopages.pdf")), Input(folder.Copy(L"zero.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), EFail);
    EXPECT_EQ(engine::LastErrorText.Str(), L"Failed to load zero.pdf: 24, " + SystemText(24));
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(fs::file_size(out), 0u);
}

TEST_F(MergePdfFilesTest, TheRightPasswordOpensProtectedInputsWithoutAPrompt) {
    engine::CurrentPassword = runtime::Bstr(L"secret");
    PromptDriver driver(EnglishTitle, {});
    engine::InputTable inputs{Input(Fixture(L"b2_aes256.pdf")), Input(Fixture(L"c1_rc4.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    EXPECT_TRUE(driver.Prompts().empty());
    EXPECT_EQ(PageTexts(out), (Strings{"B1", "B2", "C1"}));
}

TEST_F(MergePdfFilesTest, PromptsUntilTheRightPasswordAndKeepsItForLaterInputs) {
    engine::CurrentPassword = runtime::Bstr(L"wrong");
    PromptDriver driver(EnglishTitle, {{L"still wrong", Close::Ok}, {L"secret", Close::Ok}});
    engine::InputTable inputs{Input(Fixture(L"b2_aes256.pdf")), Input(Fixture(L"a3.pdf")),
                              Input(Fixture(L"c1_rc4.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    EXPECT_EQ(driver.Prompts(), (std::vector<std::wstring>{EnglishPrompt(L"b2_aes256.pdf"),
                                                           EnglishPrompt(L"b2_aes256.pdf")}));
    EXPECT_EQ(engine::CurrentPassword.Str(), L"secret");
    EXPECT_EQ(PageTexts(out), (Strings{"B1", "B2", "A1", "A2", "A3", "C1"}));
}

TEST_F(MergePdfFilesTest, AnEmptyEntrySkipsTheInputAndBecomesTheNextPassword) {
    runtime::SetScreenMousePointer(runtime::MousePointer::Hourglass);
    PromptDriver driver(EnglishTitle,
                        {{L"secret", Close::Ok}, {L"typed but cancelled", Close::CancelButton}, {L"secret", Close::Ok}});
    engine::InputTable inputs{Input(Fixture(L"b2_aes256.pdf")), Input(Fixture(L"d4_other.pdf")),
                              Input(Fixture(L"c1_rc4.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    // The third input is tried with the empty password first, so it prompts again.
    EXPECT_EQ(driver.Prompts(), (std::vector<std::wstring>{EnglishPrompt(L"b2_aes256.pdf"),
                                                           EnglishPrompt(L"d4_other.pdf"),
                                                           EnglishPrompt(L"c1_rc4.pdf")}));
    EXPECT_EQ(Log(), LogOf({L"Merging 3 pdf files...", L"Successfully merged 2 pages from b2_aes256.pdf",
                            L"Error FPDF_ERR_PASSWORD reading d4_other.pdf",
                            L"Successfully merged 1 pages from c1_rc4.pdf",
                            L"Successfully saved merged document (3 pages) to " + out.wstring()}));
    EXPECT_EQ(runtime::ScreenMousePointer(), runtime::MousePointer::Arrow);
    EXPECT_EQ(PageTexts(out), (Strings{"B1", "B2", "C1"}));
}

TEST_F(MergePdfFilesTest, AFileThatIsNoPdfIsPromptedForThenSkippedWithAnEmptyPassword) {
    PromptDriver driver(EnglishTitle, {{L"", Close::EscapeKey}});
    engine::InputTable inputs{Input(Fixture(L"notpdf.pdf")), Input(Fixture(L"a3.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    EXPECT_EQ(driver.Prompts(), std::vector<std::wstring>{EnglishPrompt(L"notpdf.pdf")});
    EXPECT_EQ(Log(), LogOf({L"Merging 2 pdf files...", L"Error FPDF_ERR_FORMAT reading notpdf.pdf",
                            L"Successfully merged 3 pages from a3.pdf",
                            L"Successfully saved merged document (3 pages) to " + out.wstring()}));
    EXPECT_FALSE(engine::CurrentPassword.IsNull());
    EXPECT_EQ(engine::CurrentPassword.Str(), L"");
}

TEST_F(MergePdfFilesTest, ThePromptSpeaksTheUsersLanguage) {
    struct Case {
        LCID lcid;
        std::wstring title, prompt;
    } cases[] = {
        {0x040C, L"Protection par mot de passe",
         L"'b2_aes256.pdf' : Ce document semble prot\u00e9g\u00e9. \r\n\r\nMerci de saisir le mot de passe"},
        {0x0407, L"Passwortschutz",
         L"'b2_aes256.pdf' : Dieses Dokument scheint gesch\u00fctzt zu sein.\r\n\r\nBitte geben Sie das Passwort ein"},
    };
    for (const auto& c : cases) {
        engine::SetPromptLanguage(c.lcid);
        engine::CurrentPassword = runtime::Bstr();
        PromptDriver driver(c.title, {{L"secret", Close::Ok}});
        engine::InputTable inputs{Input(Fixture(L"b2_aes256.pdf")), Input(Fixture(L"c1.pdf"))};
        EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
        EXPECT_EQ(driver.Prompts(), std::vector<std::wstring>{c.prompt});
    }
}

// An input of exactly 2 GiB cannot be held; the error leaves the engine, which must not leave the output open.
TEST_F(MergePdfFilesTest, AnErrorLeavingTheEngineClosesTheOutput) {
    fs::path huge = folder / L"huge.pdf";
    {
        std::ofstream create(huge, std::ios::binary);
    }
    fs::resize_file(huge, 0x80000000ull);  // sparse: no disk space is taken
    engine::InputTable inputs{Input(Fixture(L"a3.pdf")), Input(huge), Input(Fixture(L"b2.pdf"))};
    try {
        engine::MergePdfFiles(out.wstring(), inputs, false);
        ADD_FAILURE() << "no error raised";
    } catch (const runtime::RuntimeError& error) {
        EXPECT_EQ(error.value(), static_cast<int32_t>(DISP_E_OVERFLOW));
    }
    EXPECT_EQ(Log(), LogOf({L"Merging 3 pdf files...", L"Successfully merged 3 pages from a3.pdf"}));
    // Only a closed output can be opened without sharing.
    HANDLE exclusive = CreateFileW(out.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(exclusive, INVALID_HANDLE_VALUE);
    if (exclusive != INVALID_HANDLE_VALUE) CloseHandle(exclusive);
    EXPECT_EQ(fs::file_size(out), 0u);
}

// On a full disk WriteFile fails; a small document goes out in one block, and the save must not count as done.
TEST_F(MergePdfFilesTest, ASaveThatCannotWriteIsAFailure) {
    engine_tests::FullDisk disk;
    if (!disk.ok()) GTEST_SKIP() << disk.error;
    fs::path full = disk.Root() / L"out.pdf";
    disk.Fill();
    engine::InputTable inputs{Input(Fixture(L"c1.pdf")), Input(Fixture(L"b2.pdf"))};
    const int32_t result = engine::MergePdfFiles(full.wstring(), inputs, false);
    EXPECT_EQ(result, ERROR_DISK_FULL);
    const std::wstring log = Log();
    EXPECT_EQ(log.substr(log.rfind(L"Successfully merged 2 pages from b2.pdf\r\n")),
              LogOf({L"Successfully merged 2 pages from b2.pdf", L"Error FPDF_ERR_FILE trying to save output file."}));
    EXPECT_EQ(fs::file_size(full), 0u);
}

}  // namespace
