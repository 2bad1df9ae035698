#include "engine/AppendPdfs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <shlobj.h>

#include "EngineFixture.h"
#include "tests/support/PromptDriver.h"

namespace {

using engine_tests::EFail;
using engine_tests::EInvalidArg;
using testing_support::PageTexts;
using testing_support::ScratchFolder;
using testing_support::SystemText;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// The "$VQ" temporary files in a folder.
std::vector<fs::path> TempFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().wstring().starts_with(L"$VQ")) found.push_back(entry.path());
    return found;
}

class AppendPdfsTest : public engine_tests::EngineTest {
protected:
    ScratchFolder folder;
    fs::path a = folder.Copy(L"a3.pdf", L"a.pdf");
    fs::path b = folder.Copy(L"b2.pdf", L"b.pdf");
    fs::path c = folder.Copy(L"c1.pdf", L"c.pdf");

    // The temporary name the append logged first, after checking that line's form.
    std::wstring LoggedTempName() {
        const std::wstring log = Log(), head = L"AppendPdfs::TempName=";
        EXPECT_TRUE(log.starts_with(head)) << testing_support::Narrow(log);
        return log.substr(head.size(), log.find(L"\r\n") - head.size());
    }
};

TEST_F(AppendPdfsTest, AppendsTheOtherFilesToTheFirstInPlace) {
    ASSERT_TRUE(SetFileAttributesW(a.c_str(), FILE_ATTRIBUTE_ARCHIVE));
    engine_tests::ShellNotifications shell(folder.path());
    ASSERT_TRUE(shell.ok());
    engine::InputTable inputs{Input(a), Input(b), Input(c)};
    EXPECT_EQ(engine::AppendPdfs(inputs), 0);
    auto events = shell.Collect(300);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SHCNE_UPDATEITEM);
    EXPECT_EQ(events[0].path, a.wstring());

    const std::wstring temp = LoggedTempName();
    EXPECT_EQ(fs::path(temp).parent_path(), folder.path());
    EXPECT_TRUE(fs::path(temp).filename().wstring().starts_with(L"$VQ"));
    EXPECT_EQ(Log(), LogOf({L"AppendPdfs::TempName=" + temp, L"Merging 3 pdf files...",
                            L"Successfully merged 3 pages from a.pdf", L"Successfully merged 2 pages from b.pdf",
                            L"Successfully merged 1 pages from c.pdf", L"Successfully appended PDF."}));
    EXPECT_EQ(PageTexts(a), (Strings{"A1", "A2", "A3", "B1", "B2", "C1"}));
    EXPECT_TRUE(testing_support::QpdfCheck(a));
    EXPECT_TRUE(TempFiles(folder.path()).empty());
    EXPECT_EQ(GetFileAttributesW(a.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
    EXPECT_EQ(PageTexts(b), (Strings{"B1", "B2"}));  // the other inputs are only read
}

TEST_F(AppendPdfsTest, ASingleEntryIsRefused) {
    engine::InputTable inputs{Input(a)};
    EXPECT_EQ(engine::AppendPdfs(inputs), EInvalidArg);
    EXPECT_EQ(Log(), LogOf({L"Error: At least one file must be selected to append."}));
    EXPECT_TRUE(TempFiles(folder.path()).empty());
}

TEST_F(AppendPdfsTest, AFailedMergeLeavesTheFirstFileAndAHiddenEmptyTemporaryFile) {
    fs::path empty = folder.Copy(L"nopages.pdf", L"empty.pdf");
    fs::path zero = folder.Copy(L"zero.pdf");
    const std::string before = Bytes(empty);
    engine::InputTable inputs{Input(empty), Input(zero)};
    EXPECT_EQ(engine::AppendPdfs(inputs), EFail);
    EXPECT_EQ(Bytes(empty), before);
    auto temps = TempFiles(folder.path());
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(temps[0].wstring(), LoggedTempName());
    EXPECT_EQ(fs::file_size(temps[0]), 0u);
    EXPECT_EQ((GetFileAttributesW(temps[0].c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0, !engine_tests::UnderWine());
    EXPECT_EQ(engine::LastErrorText.Str(), L"Failed to load zero.pdf: 24, " + SystemText(24));
}

// Held open for reading by another program that shares reading and writing but not deleting: the merge can
// read it, the delete cannot remove it.
TEST_F(AppendPdfsTest, AFirstFileThatCannotBeDeletedStaysAndTheTemporaryFileGoes) {
    const std::string before = Bytes(a);
    engine_tests::HeldOpen held(a, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held.ok());
    engine::InputTable inputs{Input(a), Input(b)};
    EXPECT_EQ(engine::AppendPdfs(inputs), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(engine::LastErrorText.Str(), L"Unable to modify a.pdf, Error 32: " + SystemText(32));
    EXPECT_EQ(Log().substr(Log().find(L"Successfully merged 2 pages from b.pdf")),
              LogOf({L"Successfully merged 2 pages from b.pdf", L"Unable to modify a.pdf, Error 32: " + SystemText(32)}));
    EXPECT_TRUE(TempFiles(folder.path()).empty());
    EXPECT_EQ(Bytes(a), before);
}

// Another program holds the first file open with delete sharing: the delete succeeds but only marks the file,
// whose name stays taken until that program lets go, so the move onto it is refused.
TEST_F(AppendPdfsTest, AMoveThatFailsLeavesTheMergedDocumentUnderTheTemporaryName) {
    std::wstring temp;
    {
        engine_tests::HeldOpen held(a, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        ASSERT_TRUE(held.ok());
        engine::InputTable inputs{Input(a), Input(b)};
        EXPECT_EQ(engine::AppendPdfs(inputs), ERROR_ACCESS_DENIED);
        temp = LoggedTempName();
    }
    const std::wstring message = L"An error occured renaming the temp file; 5: " + SystemText(5) +
                                 L"\r\nMerged pdf can be recovered from " + temp;
    EXPECT_EQ(engine::LastErrorText.Str(), message);
    EXPECT_EQ(Log(), LogOf({L"AppendPdfs::TempName=" + temp, L"Merging 2 pdf files...",
                            L"Successfully merged 3 pages from a.pdf", L"Successfully merged 2 pages from b.pdf",
                            message}));
    EXPECT_FALSE(fs::exists(a));
    ASSERT_TRUE(fs::exists(temp));
    EXPECT_EQ(GetFileAttributesW(temp.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(PageTexts(temp), (Strings{"A1", "A2", "A3", "B1", "B2"}));
}

// When the first file's own pages did not make it into the merge, replacing it would lose them.
TEST_F(AppendPdfsTest, AFirstFileThatWasNotMergedIsLeftAsItIs) {
    struct Case {
        const char* name;
        std::wstring fixture;
        bool readOnly;
        bool lock;
    } cases[] = {
        {"no pages", L"nopages.pdf", false, false},
        {"read-only", L"a3.pdf", true, false},
        {"held open without write sharing", L"a3.pdf", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetLog();
        fs::path first = folder.Copy(c.fixture, L"first.pdf");
        const std::string before = Bytes(first);
        std::unique_ptr<engine_tests::ReadOnlyFile> readOnly;
        if (c.readOnly) readOnly = std::make_unique<engine_tests::ReadOnlyFile>(first);
        std::unique_ptr<engine_tests::HeldOpen> held;
        if (c.lock) held = std::make_unique<engine_tests::HeldOpen>(first, GENERIC_READ, FILE_SHARE_READ);
        engine::InputTable inputs{Input(first), Input(b)};
        EXPECT_EQ(engine::AppendPdfs(inputs), EFail);
        EXPECT_EQ(engine::LastErrorText.Str(),
                  L"Unable to append to first.pdf: its own pages could not be merged, so it was left unchanged.");
        EXPECT_EQ(Bytes(first), before);
        EXPECT_EQ((GetFileAttributesW(first.c_str()) & FILE_ATTRIBUTE_READONLY) != 0, c.readOnly);
        EXPECT_TRUE(TempFiles(folder.path()).empty());
        held.reset();
        readOnly.reset();
        fs::remove(first);
    }
}

// No temporary file can be made: the merge cannot create its output, and nothing is read or touched.
TEST_F(AppendPdfsTest, AFolderThatTakesNoNewFileEndsTheAppendBeforeAnyInputIsRead) {
    const std::string before = Bytes(a);
    // Immutable on the host, so that not even root can add a file to the folder.
    const std::string unixFolder = testing_support::UnixPath(folder.path());
    ASSERT_EQ(testing_support::RunHost({"/usr/bin/chattr", "+i", unixFolder}).exitCode, 0);
    engine::InputTable inputs{Input(a), Input(b)};
    const int32_t result = engine::AppendPdfs(inputs);
    testing_support::RunHost({"/usr/bin/chattr", "-i", unixFolder});
    EXPECT_NE(result, 0);
    // Wine leaves the name it tried in the buffer although it created nothing; Windows may leave it empty.
    const std::wstring temp = LoggedTempName();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(Log(), LogOf({L"AppendPdfs::TempName=" + temp, L"Merging 2 pdf files...",
                            L"Error creating output file: " + std::to_wstring(result) + L", " + SystemText(result)}));
    EXPECT_EQ(Bytes(a), before);
    EXPECT_TRUE(TempFiles(folder.path()).empty());
}

// A first path without a backslash still gets its temporary file beside it, on the same volume.
TEST_F(AppendPdfsTest, PathsWithoutABackslashKeepTheTemporaryFileBesideTheFirstFile) {
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
    struct Case {
        const char* name;
        std::wstring first, second;
    } cases[] = {
        {"bare name", L"a.pdf", L"b.pdf"},
        {"forward slashes", fs::path(a).generic_wstring(), fs::path(b).generic_wstring()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetLog();
        fs::remove(a);
        folder.Copy(L"a3.pdf", L"a.pdf");
        engine::InputTable inputs{{c.first, c.first.substr(c.first.find_last_of(L"\\/") + 1), {}},
                                  {c.second, L"b.pdf", {}}};
        EXPECT_EQ(engine::AppendPdfs(inputs), 0);
        EXPECT_EQ(fs::absolute(LoggedTempName()).parent_path(), folder.path());
        EXPECT_EQ(PageTexts(a), (Strings{"A1", "A2", "A3", "B1", "B2"}));
        EXPECT_TRUE(TempFiles(folder.path()).empty());
    }
    SetCurrentDirectoryW(previous);
}

// The save into the temporary file fails: the first file must survive untouched.
TEST_F(AppendPdfsTest, AFailedSaveOnAFullDiskLeavesTheFirstFile) {
    engine_tests::FullDisk disk;
    if (!disk.ok()) GTEST_SKIP() << disk.error;
    fs::path first = disk.Root() / L"first.pdf", second = disk.Root() / L"second.pdf";
    fs::copy_file(testing_support::Fixture(L"c1.pdf"), first);
    fs::copy_file(testing_support::Fixture(L"b2.pdf"), second);
    disk.Fill();
    const std::string before = Bytes(first);
    engine::InputTable inputs{Input(first), Input(second)};
    EXPECT_EQ(engine::AppendPdfs(inputs), ERROR_DISK_FULL);
    EXPECT_EQ(engine::LastErrorText.Str(), L"Error FPDF_ERR_FILE trying to save output file.");
    EXPECT_EQ(Bytes(first), before);
    auto temps = TempFiles(disk.Root());
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ((GetFileAttributesW(temps[0].c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0, !engine_tests::UnderWine());
}

}  // namespace
