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

// The "$VQ" temporary files in a folder (also one named in the long "\\?\" form).
std::vector<fs::path> TempFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder / L"$VQ*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(folder / entry.cFileName);
    while (FindNextFileW(search, &entry));
    FindClose(search);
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

TEST_F(AppendPdfsTest, AFailedMergeLeavesTheFirstFileAndNoTemporaryFile) {
    fs::path empty = folder.Copy(L"nopages.pdf", L"empty.pdf");
    fs::path zero = folder.Copy(L"zero.pdf");
    const std::string before = Bytes(empty);
    engine::InputTable inputs{Input(empty), Input(zero)};
    EXPECT_EQ(engine::AppendPdfs(inputs), EFail);
    EXPECT_EQ(Bytes(empty), before);
    EXPECT_FALSE(fs::exists(LoggedTempName()));
    EXPECT_TRUE(TempFiles(folder.path()).empty());
    EXPECT_EQ(engine::LastErrorText.Str(), L"Failed to load zero.pdf: 24, " + SystemText(24));
}

// The merged document replaces the first file in one step, or not at all: whatever keeps the first file from
// being replaced (another program holding it, with or without delete sharing; a file that cannot be written),
// it keeps its content and the temporary file goes.
TEST_F(AppendPdfsTest, AFirstFileThatCannotBeReplacedKeepsItsContent) {
    struct Case {
        const char* name;
        DWORD heldShare;  // another program holds it open for reading with this sharing; 0: not held
        bool readOnly;
    } cases[] = {
        {"held open without delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"held open with delete sharing", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
        {"read-only", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetLog();
        const std::string before = Bytes(a);
        engine_tests::GuardedFile guard(a, c.readOnly, c.heldShare ? GENERIC_READ : 0, c.heldShare);
        ASSERT_TRUE(guard.ok());
        engine::InputTable inputs{Input(a), Input(b)};
        const int32_t result = engine::AppendPdfs(inputs);
        EXPECT_NE(result, 0);
        const std::wstring failure =
            L"Unable to modify a.pdf, Error " + std::to_wstring(result) + L": " + SystemText(result);
        EXPECT_EQ(Log(), LogOf({L"AppendPdfs::TempName=" + LoggedTempName(), L"Merging 2 pdf files...",
                                L"Successfully merged 3 pages from a.pdf", L"Successfully merged 2 pages from b.pdf",
                                failure}));
        guard.Release();
        EXPECT_EQ(Bytes(a), before);
        EXPECT_TRUE(TempFiles(folder.path()).empty());
    }
}

// A read-only first file is merged like any other; its attribute is cleared so that it can be replaced.
TEST_F(AppendPdfsTest, AReadOnlyFirstFileIsAppendedTo) {
    ASSERT_TRUE(SetFileAttributesW(a.c_str(), FILE_ATTRIBUTE_READONLY));
    engine::InputTable inputs{Input(a), Input(b)};
    EXPECT_EQ(engine::AppendPdfs(inputs), 0);
    EXPECT_EQ(PageTexts(a), (Strings{"A1", "A2", "A3", "B1", "B2"}));
    EXPECT_EQ(GetFileAttributesW(a.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
    EXPECT_TRUE(TempFiles(folder.path()).empty());
}

// When the first file's own pages did not make it into the merge, replacing it would lose them.
TEST_F(AppendPdfsTest, AFirstFileThatWasNotMergedIsLeftAsItIs) {
    struct Case {
        const char* name;
        std::wstring fixture;
        bool heldForWriting;
    } cases[] = {
        {"no pages", L"nopages.pdf", false},
        {"held open for writing by another program", L"a3.pdf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetLog();
        fs::path first = folder.Copy(c.fixture, L"first.pdf");
        const std::string before = Bytes(first);
        std::unique_ptr<engine_tests::HeldOpen> held;
        if (c.heldForWriting)
            held = std::make_unique<engine_tests::HeldOpen>(first, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        engine::InputTable inputs{Input(first), Input(b)};
        EXPECT_EQ(engine::AppendPdfs(inputs), EFail);
        EXPECT_EQ(engine::LastErrorText.Str(),
                  L"Unable to append to first.pdf: its own pages could not be merged, so it was left unchanged.");
        held.reset();
        EXPECT_EQ(Bytes(first), before);
        EXPECT_TRUE(TempFiles(folder.path()).empty());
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
        // The drive's current folder, which is not its root here.
        {"drive-relative", a.wstring().substr(0, 2) + L"a.pdf", L"b.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetLog();
        fs::remove(a);
        folder.Copy(L"a3.pdf", L"a.pdf");
        engine::InputTable inputs{{c.first, c.first.substr(c.first.find_last_of(L"\\/:") + 1), {}},
                                  {c.second, L"b.pdf", {}}};
        EXPECT_EQ(engine::AppendPdfs(inputs), 0);
        EXPECT_EQ(fs::absolute(LoggedTempName()).parent_path(), folder.path());
        EXPECT_EQ(PageTexts(a), (Strings{"A1", "A2", "A3", "B1", "B2"}));
        EXPECT_TRUE(TempFiles(folder.path()).empty());
    }
    SetCurrentDirectoryW(previous);
}

// The save into the temporary file fails: the first file must survive untouched, and the temporary file goes.
// A small document goes out in one block that cannot be written or is written only in part; one larger than
// PDFium's write buffer makes PDFium itself report the failed save.
TEST_F(AppendPdfsTest, AFailedSaveOnAFullDiskLeavesTheFirstFile) {
    engine_tests::FullDisk disk;
    if (!disk.ok()) GTEST_SKIP() << disk.error;
    struct Case {
        const char* name;
        int copies;  // of d4.pdf after the first file
        unsigned room;
    } cases[] = {
        {"a small document, no room", 1, 0},
        {"a small document, room for part of it", 6, 4096},
        {"a document larger than the write buffer", 40, 0},
    };
    const fs::path first = disk.Root() / L"first.pdf";
    fs::copy_file(testing_support::Fixture(L"c1.pdf"), first);
    const std::string before = Bytes(first);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::ResetLog();
        disk.Fill(c.room);
        engine::InputTable inputs{Input(first)};
        for (int i = 0; i < c.copies; ++i) inputs.push_back(Input(testing_support::Fixture(L"d4.pdf")));
        const int32_t result = engine::AppendPdfs(inputs);
        EXPECT_NE(result, 0);
        if (c.copies < 40) {
            EXPECT_EQ(result, ERROR_DISK_FULL);
        }
        EXPECT_EQ(engine::LastErrorText.Str().substr(0, 6), L"Error ");
        EXPECT_NE(engine::LastErrorText.Str().find(L" trying to save output file."), std::wstring::npos);
        EXPECT_EQ(Bytes(first), before);
        EXPECT_TRUE(TempFiles(disk.Root()).empty());
    }
}

// GetTempFileNameW cannot take a folder longer than MAX_PATH - 14 characters: the temporary name would not fit
// its buffer. Such an append is refused before anything is created.
TEST_F(AppendPdfsTest, AFolderTooLongForATemporaryNameIsRefused) {
    struct Case {
        size_t folderLength;
        bool refused;
    } cases[] = {{MAX_PATH - 14, false}, {MAX_PATH - 13, true}, {325, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderLength);
        engine::ResetLog();
        const std::wstring base = folder.path().wstring() + L"\\";
        ASSERT_LT(base.size() + 1, c.folderLength);
        // Components of at most 200 characters, each made in turn. None is left empty: when a full component
        // would leave room for a separator alone, it is one character shorter.
        std::wstring deep = base.substr(0, base.size() - 1);
        while (deep.size() < c.folderLength) {
            const size_t room = c.folderLength - deep.size() - 1;
            size_t part = std::min<size_t>(200, room);
            if (room - part == 1) --part;
            deep += L"\\" + std::wstring(part, L'f');
            ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
        }
        ASSERT_EQ(deep.size(), c.folderLength);
        const std::wstring longFirst = L"\\\\?\\" + deep + L"\\a.pdf";
        ASSERT_TRUE(CopyFileW(a.c_str(), longFirst.c_str(), FALSE));
        const std::string before = Bytes(longFirst);

        engine::InputTable inputs{{deep + L"\\a.pdf", L"a.pdf", {}}, Input(b)};
        const int32_t result = engine::AppendPdfs(inputs);
        if (c.refused) {
            EXPECT_EQ(result, ERROR_FILENAME_EXCED_RANGE);
            EXPECT_EQ(Log(), LogOf({L"Unable to append to a.pdf: the path of its folder is too long for a temporary "
                                    L"file."}));
            EXPECT_EQ(Bytes(longFirst), before);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(PageTexts(deep + L"\\a.pdf"), (Strings{"A1", "A2", "A3", "B1", "B2"}));
        }
        EXPECT_TRUE(TempFiles(L"\\\\?\\" + deep).empty());
        DeleteFileW(longFirst.c_str());
        for (; deep.size() > base.size(); deep.resize(deep.rfind(L'\\')))
            RemoveDirectoryW((L"\\\\?\\" + deep).c_str());
    }
}

}  // namespace
