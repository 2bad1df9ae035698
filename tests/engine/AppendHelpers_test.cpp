/*
 * Exercises three file helpers of the append step. ParentFolder splits a path at its last
 * backslash and returns a null string when there is none. TrimAtNull cuts a buffer at its first
 * NUL. ForceDeleteFile deletes a file, clearing read-only and retrying when refused, and returns
 * the code of the last attempt. Each ForceDeleteFile test works on a fresh copy named victim.pdf
 * in its own scratch folder.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "engine/AppendPdfs.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(ParentFolder, OnlyTheLastBackslashSeparates) {
    struct Case {
        std::wstring path;
        bool null;
        std::wstring folder;
    } cases[] = {
        {L"C:\\docs\\a.pdf", false, L"C:\\docs"},
        {L"C:\\a.pdf", false, L"C:"},
        {L"\\a.pdf", false, L""},
        {L"\\\\server\\share\\a.pdf", false, L"\\\\server\\share"},
        {L"C:\\docs/sub\\x/a.pdf", false, L"C:\\docs/sub"},
        {L"a.pdf", true, L""},
        {L"C:/docs/a.pdf", true, L""},
    };
    // Forward slashes never separate: a path with only forward slashes gives a null folder, while
    // "\a.pdf" gives an empty but non-null one, so both IsNull and Str are checked.
    for (const auto& c : cases) {
        runtime::Bstr folder = engine::ParentFolder(c.path);
        EXPECT_EQ(folder.IsNull(), c.null) << testing_support::Narrow(c.path);
        EXPECT_EQ(folder.Str(), c.folder) << testing_support::Narrow(c.path);
    }
}

TEST(TrimAtNull, KeepsTheTextBeforeTheFirstNul) {
    EXPECT_EQ(engine::TrimAtNull(std::wstring(L"AB\0CD\0", 6)), L"AB");
    EXPECT_EQ(engine::TrimAtNull(L"whole"), L"whole");
    // A buffer that is nothing but NULs, like a 260-character path buffer never written to, trims
    // to empty.
    EXPECT_EQ(engine::TrimAtNull(std::wstring(260, L'\0')), L"");
}

class ForceDeleteFileTest : public ::testing::Test {
protected:
    testing_support::ScratchFolder folder;
    // Initialised from folder, which is declared first, so the folder already exists when this
    // path is built.
    fs::path file = folder / L"victim.pdf";
    void SetUp() override { folder.Copy(L"a3.pdf", L"victim.pdf"); }
};

TEST_F(ForceDeleteFileTest, DeletesAPlainFile) {
    EXPECT_EQ(engine::ForceDeleteFile(file.wstring()), 0);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ForceDeleteFileTest, ClearsTheReadOnlyAttributeAndTriesAgain) {
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // The first delete must really be refused, or this test would prove nothing.
    ASSERT_FALSE(DeleteFileW(file.c_str()));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(engine::ForceDeleteFile(file.wstring()), 0);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ForceDeleteFileTest, ReportsTheCodeOfTheLastAttempt) {
    EXPECT_EQ(engine::ForceDeleteFile((folder / L"missing.pdf").wstring()), ERROR_FILE_NOT_FOUND);

    // Opened without FILE_SHARE_DELETE, so the delete attempts are refused with a sharing
    // violation and the file survives.
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(engine::ForceDeleteFile(file.wstring()), ERROR_SHARING_VIOLATION);
    CloseHandle(held);
    EXPECT_TRUE(fs::exists(file));
}

// Clearing read-only must leave the hidden attribute set alongside it in place.
TEST_F(ForceDeleteFileTest, ClearReadOnlyKeepsTheOtherAttributes) {
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    engine::ClearReadOnly(file.wstring());
    EXPECT_EQ(GetFileAttributesW(file.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
}

}  // namespace
