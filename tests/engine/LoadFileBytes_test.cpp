#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>

#include "engine/CallLog.h"
#include "engine/LoadFileBytes.h"
#include "engine/ModuleState.h"
#include "runtime/Owners.h"
#include "runtime/RuntimeError.h"
#include "tests/support/ReadOnlyFile.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ScratchFolder;
using testing_support::SystemText;

namespace {

// A buffer that holds the given bytes, as an earlier input would have left it.
engine::InputBuffer Holding(const std::vector<uint8_t>& content) {
    engine::InputBuffer buffer;
    std::copy(content.begin(), content.end(), buffer.Prepare(content.size()));
    return buffer;
}

std::vector<uint8_t> Content(const engine::InputBuffer& buffer) {
    return {buffer.data(), buffer.data() + buffer.size()};
}

std::vector<uint8_t> FileContent(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives a file its size without writing it: the file is sparse on the host, so gigabytes cost nothing.
void MakeFileOfSize(const fs::path& path, uint64_t size) {
    runtime::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    ASSERT_TRUE(SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.Get()));
}

// Nobody holds the file open any more: an exclusive open succeeds.
bool NobodyHolds(const fs::path& path) {
    runtime::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return file.Get() != INVALID_HANDLE_VALUE;
}

std::wstring OpenFailureLine(const std::wstring& path, uint32_t code) {
    return L"Failed to open file " + path + L", error=" + std::to_wstring(code) + L", " + SystemText(code);
}

TEST(LoadFileBytes, ReadsTheWholeFileIntoAFreshArray) {
    ScratchFolder folder;
    const fs::path pdf = folder.Copy(L"a3.pdf");
    engine::InputBuffer bytes = Holding({0xAA, 0xAA, 0xAA});
    engine::ResetLog();

    EXPECT_EQ(engine::LoadFileBytes(pdf.wstring(), bytes), 0);
    EXPECT_EQ(Content(bytes), FileContent(pdf));
    EXPECT_EQ(engine::LogText.View(), L"");
    EXPECT_TRUE(NobodyHolds(pdf));
}

// One buffer serves the inputs of a call in turn: a smaller file reuses its allocation and leaves nothing of the
// larger one in what the buffer holds, and a larger one grows it.
TEST(LoadFileBytes, OneBufferServesInputsOfEverySize) {
    ScratchFolder folder;
    const fs::path larger = folder.Copy(L"d4.pdf"), smaller = folder.Copy(L"c1.pdf");
    ASSERT_GT(fs::file_size(larger), fs::file_size(smaller));
    engine::InputBuffer bytes;
    ASSERT_EQ(engine::LoadFileBytes(larger.wstring(), bytes), 0);
    const uint8_t* allocation = bytes.data();
    const size_t capacity = bytes.capacity();

    ASSERT_EQ(engine::LoadFileBytes(smaller.wstring(), bytes), 0);
    EXPECT_EQ(Content(bytes), FileContent(smaller));
    EXPECT_EQ(bytes.data(), allocation);
    EXPECT_EQ(bytes.capacity(), capacity);

    ASSERT_EQ(engine::LoadFileBytes(larger.wstring(), bytes), 0);
    EXPECT_EQ(Content(bytes), FileContent(larger));
    EXPECT_EQ(bytes.data(), allocation);

    std::ofstream(folder / L"largest.pdf", std::ios::binary) << std::string(capacity + 1000, '%');
    ASSERT_EQ(engine::LoadFileBytes((folder / L"largest.pdf").wstring(), bytes), 0);
    EXPECT_EQ(bytes.size(), capacity + 1000);
    EXPECT_GE(bytes.capacity(), capacity + 1000);
    EXPECT_EQ(Content(bytes), FileContent(folder / L"largest.pdf"));
}

TEST(LoadFileBytes, ARelativePathIsResolvedAgainstTheCurrentFolder) {
    ScratchFolder folder;
    folder.Copy(L"b2.pdf", L"relative.pdf");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    engine::InputBuffer bytes;
    const int32_t result = engine::LoadFileBytes(L"relative.pdf", bytes);
    fs::current_path(previous);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(Content(bytes), FileContent(folder / L"relative.pdf"));
}

TEST(LoadFileBytes, AnEmptyFileIsRefusedAsZeroLength) {
    ScratchFolder folder;
    const fs::path empty = folder / L"empty.pdf";
    std::ofstream(empty).close();
    engine::InputBuffer bytes = Holding({7});
    engine::ResetLog();
    EXPECT_EQ(engine::LoadFileBytes(empty.wstring(), bytes), 24);
    EXPECT_EQ(engine::LastErrorText.View(), L"Zero length file, can't load " + empty.wstring());
    EXPECT_EQ(engine::LogText.View(), L"Zero length file, can't load " + empty.wstring() + L"\r\n");
    EXPECT_EQ(Content(bytes), std::vector<uint8_t>{7}) << "the caller's array is untouched";
    EXPECT_TRUE(NobodyHolds(empty));
}

// The loader only reads: a file that may be read but not written loads, and the loader lets others read it
// meanwhile.
TEST(LoadFileBytes, AFileThatMayOnlyBeReadLoads) {
    ScratchFolder folder;
    const fs::path readOnlyPdf = folder.Copy(L"a3.pdf", L"readonly.pdf");
    testing_support::ReadOnlyFile readOnly(readOnlyPdf);
    ASSERT_TRUE(readOnly.ok());
    const fs::path heldPdf = folder.Copy(L"b2.pdf", L"held.pdf");
    runtime::UniqueFile reader(CreateFileW(heldPdf.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(reader.Get(), INVALID_HANDLE_VALUE);

    for (const fs::path& pdf : {readOnlyPdf, heldPdf}) {
        engine::InputBuffer bytes = Holding({7});
        engine::ResetLog();
        EXPECT_EQ(engine::LoadFileBytes(pdf.wstring(), bytes), 0) << pdf;
        EXPECT_EQ(engine::LogText.View(), L"") << pdf;
        EXPECT_EQ(Content(bytes), FileContent(pdf)) << pdf;
    }
}

TEST(LoadFileBytes, FilesThatCannotBeOpenedForReadingAreLoggedWithTheSystemsCode) {
    ScratchFolder folder;
    const fs::path heldForWriting = folder.Copy(L"a3.pdf", L"held-write.pdf");
    runtime::UniqueFile writer(CreateFileW(heldForWriting.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(writer.Get(), INVALID_HANDLE_VALUE);

    const struct {
        fs::path path;
        uint32_t code;
    } cases[] = {
        {heldForWriting, ERROR_SHARING_VIOLATION},  // nobody may write while it is read
        {folder / L"missing.pdf", ERROR_FILE_NOT_FOUND},  // removed after the existence test: not made anew
        {folder / L"no such folder" / L"a.pdf", ERROR_PATH_NOT_FOUND},
        {folder.path(), ERROR_ACCESS_DENIED},  // a folder is no file
    };
    for (const auto& c : cases) {
        engine::InputBuffer bytes = Holding({7});
        engine::ResetLog();
        EXPECT_EQ(engine::LoadFileBytes(c.path.wstring(), bytes), static_cast<int32_t>(c.code)) << c.path;
        EXPECT_EQ(engine::LogText.View(), OpenFailureLine(c.path.wstring(), c.code) + L"\r\n") << c.path;
        EXPECT_EQ(Content(bytes), std::vector<uint8_t>{7});
    }
    EXPECT_FALSE(fs::exists(folder / L"missing.pdf"));
    EXPECT_FALSE(fs::exists(folder / L"no such folder"));
}

TEST(LoadFileBytes, AFailedReadIsLoggedWithSizesAndTheSystemsCode) {
    ScratchFolder folder;
    const fs::path pdf = folder.Copy(L"a3.pdf");
    const auto size = static_cast<DWORD>(fs::file_size(pdf));
    // Another program's exclusive lock on the content makes the read fail, not the open.
    runtime::UniqueFile locker(CreateFileW(pdf.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(locker.Get(), INVALID_HANDLE_VALUE);
    OVERLAPPED whole{};
    ASSERT_TRUE(LockFileEx(locker.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, size, 0, &whole));
    {
        // Windows refuses to read a region another handle has locked; Wine does not enforce the lock on reads,
        // and no other way makes a read fail there after a successful open for writing.
        runtime::UniqueFile probe(CreateFileW(pdf.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        char first = 0;
        DWORD got = 0;
        if (ReadFile(probe.Get(), &first, 1, &got, nullptr)) GTEST_SKIP() << "locked regions can be read here";
    }

    engine::InputBuffer bytes;
    engine::ResetLog();
    const int32_t result = engine::LoadFileBytes(pdf.wstring(), bytes);
    EXPECT_EQ(result, ERROR_LOCK_VIOLATION);
    EXPECT_EQ(engine::LogText.View(), L"An error occured reading " + pdf.wstring() + L", Req=" + std::to_wstring(size) +
                                          L", read=0, error=33, " + SystemText(ERROR_LOCK_VIOLATION) + L"\r\n");
    EXPECT_EQ(bytes.size(), size);
    UnlockFileEx(locker.Get(), 0, size, 0, &whole);
}

TEST(LoadFileBytes, FilesOfTwoGigabytesOrMoreAreRefused) {
    ScratchFolder folder;
    const struct {
        uint64_t size;
        HRESULT raised;  // 0: refused with a log line instead
    } cases[] = {
        {0x80000000ull, DISP_E_OVERFLOW},  // the array's upper bound overflows
        {0x80000001ull, E_FAIL},           // its upper bound is negative
        {0xFFFFFFFFull, E_FAIL},
        {0x100000000ull, 0},               // high half 1, low half 0: too large, not empty
        {0x100000010ull, 0},
    };
    for (const auto& c : cases) {
        const fs::path path = folder / (std::to_wstring(c.size) + L".pdf");
        ASSERT_NO_FATAL_FAILURE(MakeFileOfSize(path, c.size));
        engine::InputBuffer bytes = Holding({7});
        engine::ResetLog();
        if (c.raised) {
            try {
                engine::LoadFileBytes(path.wstring(), bytes);
                ADD_FAILURE() << c.size << " was not refused";
            } catch (const runtime::RuntimeError& error) {
                EXPECT_EQ(error.kind(), runtime::RuntimeError::Kind::HResult) << c.size;
                EXPECT_EQ(error.value(), c.raised) << c.size;
            }
            EXPECT_EQ(engine::LogText.View(), L"") << c.size;
        } else {
            EXPECT_EQ(engine::LoadFileBytes(path.wstring(), bytes), static_cast<int32_t>(0x8000000B)) << c.size;
            EXPECT_EQ(engine::LogText.View(), L"File too large, can't load " + path.wstring() + L"\r\n");
        }
        EXPECT_EQ(Content(bytes), std::vector<uint8_t>{7}) << c.size;
        EXPECT_TRUE(NobodyHolds(path)) << c.size;
        fs::remove(path);
    }
}

}  // namespace
