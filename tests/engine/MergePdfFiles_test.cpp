/*
 * Drives MergePdfFiles end to end on fixture and scratch files and checks what each call leaves
 * behind: the log lines, LastErrorText, the per-input page counts written to the optional vector,
 * the output's page texts and attributes, and whether the output exists at all. Every test builds
 * an InputTable with the fixture's Input helper, makes one or more calls, and compares the log
 * whole through Log and LogOf. Password tests answer each prompt in turn through a PromptDriver
 * keyed on the dialog's caption. Engine state shared between calls, namely CurrentPassword, the
 * log, the prompt language and the mouse pointer, is set before a call and read after it.
 */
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

// Caption given to every PromptDriver that expects prompts in the default language; the language
// cases below pass their own captions instead.
constexpr wchar_t EnglishTitle[] = L"Password protection";

// Builds the whole prompt text for an input: only the file name is quoted, not its folder, and
// Prompts() entries are compared to it in full.
std::wstring EnglishPrompt(const std::wstring& fileName) {
    return L"'" + fileName + L"' : This document appears to be protected.\r\n\r\nPlease enter the password";
}

// Members initialize in declaration order, so out must stay after folder: it is built from the
// scratch folder's path.
class MergePdfFilesTest : public engine_tests::EngineTest {
protected:
    ScratchFolder folder;
    fs::path out = folder / L"out.pdf";
};

// The log names each input in table order, merged receives per-input counts {3, 2, 1}, and their
// sum 6 is the count in the saved line, which is also left as LastErrorText.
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
    // A normal merge leaves the output visible; compare the append-mode test, where it is hidden.
    EXPECT_EQ(GetFileAttributesW(out.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// ShellNotifications watches the scratch folder; Collect gathers what arrives within its wait and
// returns the events seen.
TEST_F(MergePdfFilesTest, TheShellLearnsOfANewOutputButNotOfAnAppendModeOne) {
    engine_tests::ShellNotifications shell(folder.path());
    ASSERT_TRUE(shell.ok());
    engine::InputTable inputs{Input(Fixture(L"c1.pdf")), Input(Fixture(L"b2.pdf"))};
    ASSERT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    auto events = shell.Collect(300);
    // Exactly one event: the merge announces the file it created and nothing else.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SHCNE_CREATE);
    EXPECT_EQ(events[0].path, out.wstring());

    // Append mode writes a different file, and it must raise no event of any kind.
    ASSERT_EQ(engine::MergePdfFiles((folder / L"hidden.pdf").wstring(), inputs, true), 0);
    EXPECT_TRUE(shell.Collect(300).empty());
}

TEST_F(MergePdfFilesTest, AppendModeWritesAHiddenFileWithoutTheSavedLine) {
    engine::InputTable inputs{Input(Fixture(L"c1.pdf")), Input(Fixture(L"b2.pdf"))};
    // In append mode the call ends after the last merged line, and the output gets the hidden
    // attribute.
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, true), 0);
    // No saved line in append mode: the append logs its own ending.
    EXPECT_EQ(Log(), LogOf({L"Merging 2 pdf files...", L"Successfully merged 1 pages from c1.pdf",
                            L"Successfully merged 2 pages from b2.pdf"}));
    EXPECT_EQ(PageTexts(out), (Strings{"C1", "B1", "B2"}));
    EXPECT_NE(GetFileAttributesW(out.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// An existing output far larger than the new document: nothing of its old bytes may survive the save.
TEST_F(MergePdfFilesTest, ReplacesAnExistingOutput) {
    for (bool appendMode : {false, true}) {
        SCOPED_TRACE(appendMode ? "append mode" : "merge mode");
        std::ofstream(out, std::ios::binary) << std::string(100000, 'x');
        engine::InputTable inputs{Input(Fixture(L"c1.pdf")), Input(Fixture(L"b2.pdf"))};
        EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, appendMode), 0);
        EXPECT_EQ(PageTexts(out), (Strings{"C1", "B1", "B2"}));
        EXPECT_TRUE(testing_support::QpdfCheck(out));
        EXPECT_LT(fs::file_size(out), 10000u);
        // A run of 101 'x' bytes would mean part of the old content was overwritten in place
        // rather than dropped.
        EXPECT_EQ(Bytes(out).find('x' + std::string(100, 'x')), std::string::npos);
    }
}

// The output must never be one of the inputs, whichever way its path is written: creating it would empty the
// input before it is read.
TEST_F(MergePdfFilesTest, AnOutputThatNamesAnInputIsRefusedBeforeAnythingIsTouched) {
    // Two copies live in the scratch folder so that every spelling below can name them and the
    // folder's file count can be checked afterwards.
    const fs::path a = folder.Copy(L"a3.pdf", L"a.pdf"), b = folder.Copy(L"b2.pdf", L"b.pdf");
    const std::string aBefore = Bytes(a), bBefore = Bytes(b);
    const fs::path previous = fs::current_path();
    // The relative case "a.pdf" only names the input while the current folder is the scratch
    // folder; it is restored after the loop.
    fs::current_path(folder.path());
    // Upper-cases the whole path of a; the file system ignores case, so this still names the same
    // file.
    std::wstring upper = a.wstring();
    for (wchar_t& ch : upper) ch = static_cast<wchar_t>(towupper(ch));
    struct Case {
        const char* name;
        std::wstring output;
        std::wstring input;  // the FileName the line names
    } cases[] = {
        {"the same path", a.wstring(), L"a.pdf"},
        {"forward slashes", b.generic_wstring(), L"b.pdf"},
        {"a relative path", L"a.pdf", L"a.pdf"},
        {"a path through the parent folder", (folder / L".." / folder.path().filename() / L"b.pdf").wstring(), L"b.pdf"},
        {"other case", upper, L"a.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetLog();
        engine::InputTable inputs{Input(a), Input(b)};
        std::vector<int32_t> merged;
        // The refusal returns ERROR_INVALID_PARAMETER, logs the output as the caller spelled it
        // together with the input's FileName, and reads no input, so both counts stay 0.
        EXPECT_EQ(engine::MergePdfFiles(c.output, inputs, false, &merged), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(Log(), LogOf({L"Merging 2 pdf files...", L"Error: The output file " + c.output +
                                                               L" is the input " + c.input +
                                                               L"; nothing was written."}));
        EXPECT_EQ(Bytes(a), aBefore);
        EXPECT_EQ(Bytes(b), bBefore);
        EXPECT_EQ(merged, (std::vector<int32_t>{0, 0}));
    }
    fs::current_path(previous);
    // Only a.pdf and b.pdf remain, so no spelling created an output beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

TEST_F(MergePdfFilesTest, RefusesASingleEntryBeforeCreatingAnything) {
    engine::InputTable inputs{Input(Fixture(L"a3.pdf"))};
    // A one-entry table is refused with EInvalidArg before the "Merging" header is logged and
    // before any output is created.
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), EInvalidArg);
    EXPECT_EQ(Log(), LogOf({L"Error: One or more files must be selected to merge."}));
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(MergePdfFilesTest, AnOutputThatCannotBeCreatedEndsTheCallWithItsCode) {
    fs::path unreachable = folder / L"no such folder" / L"out.pdf";
    engine::InputTable inputs{Input(Fixture(L"a3.pdf")), Input(Fixture(L"b2.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(unreachable.wstring(), inputs, false), ERROR_PATH_NOT_FOUND);
    // The creation failure logs the system code, 3 here, followed by its system text, and the call
    // returns that same code.
    EXPECT_EQ(Log(), LogOf({L"Merging 2 pdf files...", L"Error creating output file: 3, " + SystemText(3)}));
    // The shared output handle must be reset so that no later call finds a stale handle.
    EXPECT_EQ(engine::OutputHandle, INVALID_HANDLE_VALUE);
}

// Each kind of unusable first input is logged (after the loader's own line, where it has one) and skipped;
// the second input still makes the output.
TEST_F(MergePdfFilesTest, AnUnusableInputIsLoggedAndSkipped) {
    // prepare runs on the scratch copy just before the call; lines returns the log lines expected
    // for that copy, the loader's own line first where it has one.
    struct Case {
        const char* name;
        std::wstring fixture;
        std::wstring range;
        std::function<void(const fs::path&)> prepare;
        std::function<std::vector<std::wstring>(const fs::path&)> lines;
    };
    // Keeps another program's handle alive across the call; it is reset after each case.
    std::unique_ptr<engine_tests::HeldOpen> hold;
    const std::vector<Case> cases = {
        {"empty file", L"zero.pdf", L"", nullptr,
         [](const fs::path& p) {
             return std::vector<std::wstring>{L"Zero length file, can't load " + p.wstring(),
                                              L"Failed to load zero.pdf: 24, " + SystemText(24)};
         }},
        {"held open for writing by another program", L"a3.pdf", L"",
         [&hold](const fs::path& p) {
             // Another handle holding write access makes the loader's read open fail with 32, the
             // sharing code, because the loader lets nobody write while it reads.
             hold = std::make_unique<engine_tests::HeldOpen>(p, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
             ASSERT_TRUE(hold->ok());
         },
         [](const fs::path& p) {
             return std::vector<std::wstring>{L"Failed to open file " + p.wstring() + L", error=32, " + SystemText(32),
                                              L"Failed to load a3.pdf: 32, " + SystemText(32)};
         }},
        {"removed after the existence test", L"a3.pdf", L"", [](const fs::path& p) { fs::remove(p); },
         [](const fs::path& p) {
             return std::vector<std::wstring>{L"Failed to open file " + p.wstring() + L", error=2, " + SystemText(2),
                                              L"Failed to load a3.pdf: 2, " + SystemText(2)};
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
        // Each case still returns 0, because the second input is merged: the counts are {0, 2} and
        // the output holds only B1 and B2.
        EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false, &merged), 0);
        std::vector<std::wstring> expected{L"Merging 2 pdf files..."};
        for (auto& line : c.lines(input)) expected.push_back(line);
        expected.push_back(L"Successfully merged 2 pages from b2.pdf");
        expected.push_back(L"Successfully saved merged document (2 pages) to " + out.wstring());
        EXPECT_EQ(Log(), LogOf(expected));
        EXPECT_EQ(merged, (std::vector<int32_t>{0, 2}));
        EXPECT_EQ(PageTexts(out), (Strings{"B1", "B2"}));
        // The held handle is dropped before the copy is removed, so that it cannot block the
        // removal.
        hold.reset();
        if (std::string(c.name).starts_with("removed")) {
            EXPECT_FALSE(fs::exists(input)) << "the open created it";
        }
        fs::remove(input);
    }
}

// Reading is all the merge does with an input, so a file that may only be read is merged like any other.
TEST_F(MergePdfFilesTest, InputsThatMayOnlyBeReadAreMerged) {
    struct Case {
        const char* name;
        bool readOnly;
        // A heldAccess of 0 means no other handle is opened; heldShare then goes unused.
        DWORD heldAccess, heldShare;  // another program's handle; no access: none
    } cases[] = {
        {"read-only attribute", true, 0, 0},
        {"held open for reading without write sharing", false, GENERIC_READ, FILE_SHARE_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetLog();
        fs::path input = folder.Copy(L"a3.pdf");
        const std::string before = Bytes(input);
        // GuardedFile applies the read-only attribute or the foreign handle; Release undoes both
        // before the bytes are compared and the copy is removed.
        engine_tests::GuardedFile guard(input, c.readOnly, c.heldAccess, c.heldShare);
        ASSERT_TRUE(guard.ok());
        engine::InputTable inputs{Input(input), Input(Fixture(L"b2.pdf"))};
        EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
        EXPECT_EQ(Log(), LogOf({L"Merging 2 pdf files...", L"Successfully merged 3 pages from a3.pdf",
                                L"Successfully merged 2 pages from b2.pdf",
                                L"Successfully saved merged document (5 pages) to " + out.wstring()}));
        EXPECT_EQ(PageTexts(out), (Strings{"A1", "A2", "A3", "B1", "B2"}));
        guard.Release();
        // The input's bytes are unchanged: the merge only ever read it.
        EXPECT_EQ(Bytes(input), before);
        fs::remove(input);
    }
}

// PDFium sets no error of its own for a failed import, so the name logged is whatever it last reported.
TEST_F(MergePdfFilesTest, AFailedImportIsLoggedAndSkipped) {
    // Range "9" names a page that a3.pdf, with its three pages, lacks, so the import fails.
    engine::InputTable inputs{Input(Fixture(L"a3.pdf"), L"9"), Input(Fixture(L"b2.pdf"))};
    std::vector<int32_t> merged;
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false, &merged), 0);
    const std::wstring log = Log();
    // Only the head and the tail of the log are fixed; the error name between them is whatever
    // PDFium reported last.
    const std::wstring head = LogOf({L"Merging 2 pdf files..."}) + L"Error FPDF_ERR_";
    const std::wstring tail = L" merging pages from a3.pdf\r\n" +
                              LogOf({L"Successfully merged 2 pages from b2.pdf",
                                     L"Successfully saved merged document (2 pages) to " + out.wstring()});
    EXPECT_TRUE(log.starts_with(head) && log.ends_with(tail)) << testing_support::Narrow(log);
    EXPECT_EQ(merged, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(PageTexts(out), (Strings{"B1", "B2"}));
}

TEST_F(MergePdfFilesTest, APageRangeImportsOnlyThosePagesAndCountsThem) {
    // "1,3-4" takes D1, D3 and D4, and "2" takes A2; each line counts the pages imported, not the
    // pages in the file: 3 + 1 = 4.
    engine::InputTable inputs{Input(Fixture(L"d4.pdf"), L"1,3-4"), Input(Fixture(L"a3.pdf"), L"2")};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    EXPECT_EQ(Log(), LogOf({L"Merging 2 pdf files...", L"Successfully merged 3 pages from d4.pdf",
                            L"Successfully merged 1 pages from a3.pdf",
                            L"Successfully saved merged document (4 pages) to " + out.wstring()}));
    EXPECT_EQ(PageTexts(out), (Strings{"D1", "D3", "D4", "A2"}));
}

// A merge that fails before its save removes the output it created, and leaves an existing one as it was: its
// bytes go only when the save begins.
TEST_F(MergePdfFilesTest, WhenNothingMergesNoOutputIsLeftAndAnExistingOneIsKept) {
    // Neither input yields a page: nopages.pdf is skipped and zero.pdf fails in the loader with
    // 24, so the call returns EFail, and LastErrorText holds that last failure line.
    engine::InputTable inputs{Input(Fixture(L"nopages.pdf")), Input(folder.Copy(L"zero.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), EFail);
    EXPECT_EQ(engine::LastErrorText.Str(), L"Failed to load zero.pdf: 24, " + SystemText(24));
    EXPECT_FALSE(fs::exists(out));

    // An existing output is left byte for byte as it was, because its old content is only dropped
    // once the save starts.
    folder.Copy(L"d4.pdf", L"out.pdf");
    const std::string before = Bytes(out);
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), EFail);
    EXPECT_EQ(Bytes(out), before);
}

TEST_F(MergePdfFilesTest, TheRightPasswordOpensProtectedInputsWithoutAPrompt) {
    // With the right password already set, both protected inputs open and the driver, which has no
    // answers, sees no prompt.
    engine::CurrentPassword = runtime::Bstr(L"secret");
    PromptDriver driver(EnglishTitle, {});
    engine::InputTable inputs{Input(Fixture(L"b2_aes256.pdf")), Input(Fixture(L"c1_rc4.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    EXPECT_TRUE(driver.Prompts().empty());
    EXPECT_EQ(PageTexts(out), (Strings{"B1", "B2", "C1"}));
}

TEST_F(MergePdfFilesTest, PromptsUntilTheRightPasswordAndKeepsItForLaterInputs) {
    engine::CurrentPassword = runtime::Bstr(L"wrong");
    // The first input is prompted twice, once for "still wrong" and once for "secret"; a3.pdf
    // needs no password, and c1_rc4.pdf opens with the kept "secret" without a prompt.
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
    // The pointer is set to the hourglass first, so the Arrow check at the end shows that the
    // merge sets it back.
    runtime::SetScreenMousePointer(runtime::MousePointer::Hourglass);
    // Cancelling discards the typed text, so d4_other.pdf gets an empty entry, is logged with
    // FPDF_ERR_PASSWORD and skipped, and the empty password then makes c1_rc4.pdf prompt again.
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
    // Escape closes the only prompt with an empty entry; the file is logged with FPDF_ERR_FORMAT,
    // not a password error.
    PromptDriver driver(EnglishTitle, {{L"", Close::EscapeKey}});
    engine::InputTable inputs{Input(Fixture(L"notpdf.pdf")), Input(Fixture(L"a3.pdf"))};
    EXPECT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    EXPECT_EQ(driver.Prompts(), std::vector<std::wstring>{EnglishPrompt(L"notpdf.pdf")});
    EXPECT_EQ(Log(), LogOf({L"Merging 2 pdf files...", L"Error FPDF_ERR_FORMAT reading notpdf.pdf",
                            L"Successfully merged 3 pages from a3.pdf",
                            L"Successfully saved merged document (3 pages) to " + out.wstring()}));
    // The empty entry is stored as an empty password, not as a null one, which is why the two
    // checks are made separately.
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
        // Each case sets the language and clears CurrentPassword to a null Bstr, so the protected
        // input prompts again in every iteration; the expected title and prompt are compared
        // exactly.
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
    // A file of exactly 0x80000000 bytes makes the loader raise DISP_E_OVERFLOW; the raised error
    // is not turned into a log line.
    fs::resize_file(huge, 0x80000000ull);  // sparse: no disk space is taken
    engine::InputTable inputs{Input(Fixture(L"a3.pdf")), Input(huge), Input(Fixture(L"b2.pdf"))};
    try {
        engine::MergePdfFiles(out.wstring(), inputs, false);
        ADD_FAILURE() << "no error raised";
    } catch (const runtime::RuntimeError& error) {
        EXPECT_EQ(error.value(), static_cast<int32_t>(DISP_E_OVERFLOW));
    }
    // a3.pdf was merged before the error arose; nothing is logged after it, since the error ends
    // the call at once.
    EXPECT_EQ(Log(), LogOf({L"Merging 3 pdf files...", L"Successfully merged 3 pages from a3.pdf"}));
    // The output this call created is closed and gone with the failed call.
    EXPECT_FALSE(fs::exists(out));
}

// A save that cannot store every byte is a failed save, whether WriteFile refuses a block (no room at all) or
// stores only part of it and says so by its count (some room left); no partial document stays behind.
TEST_F(MergePdfFilesTest, ASaveThatCannotWriteIsAFailure) {
    // FullDisk provides a volume whose free room can be set; without one the test is skipped.
    engine_tests::FullDisk disk;
    if (!disk.ok()) GTEST_SKIP() << disk.error;
    struct Case {
        const char* name;
        unsigned room;
    } cases[] = {{"no room", 0}, {"room for part of the document", 4096}};
    const fs::path full = disk.Root() / L"out.pdf";
    engine::InputTable inputs{Input(Fixture(L"d4.pdf")), Input(Fixture(L"a3.pdf")), Input(Fixture(L"b2.pdf")),
                              Input(Fixture(L"d4.pdf")), Input(Fixture(L"a3.pdf")), Input(Fixture(L"c1.pdf"))};
    // The document must be larger than the room left, or the write would not fall short.
    ASSERT_EQ(engine::MergePdfFiles(out.wstring(), inputs, false), 0);
    // The reference merge goes to the normal folder, and its size must exceed the largest room
    // given, or the save would fit.
    ASSERT_GT(fs::file_size(out), 4096u + 1024u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetLog();
        // The room left for a case: 0 bytes, so WriteFile refuses the first block, or 4096, so a
        // block is only partly stored.
        disk.Fill(c.room);
        // Either kind of short write returns ERROR_DISK_FULL and leaves no file behind.
        EXPECT_EQ(engine::MergePdfFiles(full.wstring(), inputs, false), ERROR_DISK_FULL);
        const std::wstring log = Log();
        // c1.pdf is the last input, so the substring from its last merged line is the end of the
        // log: that line, then the FPDF_ERR_FILE save error.
        EXPECT_EQ(log.substr(log.rfind(L"Successfully merged 1 pages from c1.pdf\r\n")),
                  LogOf({L"Successfully merged 1 pages from c1.pdf", L"Error FPDF_ERR_FILE trying to save output file."}));
        EXPECT_FALSE(fs::exists(full));
    }
}

}  // namespace
