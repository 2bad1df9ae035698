/*
 * Tests engine::OutputWriteBlock by calling it through an FpdfFileWrite record, the way PDFium
 * does, with the shared engine::OutputHandle set to a writable file, to null, to
 * INVALID_HANDLE_VALUE or to a read-only file. The tests set that handle themselves and put it
 * back to null when they end. The last test checks that a recorded failure code survives later
 * calls until ResetOutputWriteFailure clears it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/ModuleState.h"
#include "engine/OutputWriteBlock.h"
#include "runtime/LastDllError.h"
#include "tests/support/TestSupport.h"

namespace {

// Reads in binary mode, so the comparison sees the exact bytes written, with no newline
// translation.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PDFium calls the callback through the record, never by name.
int32_t WriteThroughRecord(const void* data, unsigned long size) {
    engine::FpdfFileWrite record{1, engine::OutputWriteBlock};
    return record.WriteBlock(&record, data, size);
}

TEST(OutputWriteBlock, WritesEachBlockAtTheFilesCurrentPosition) {
    testing_support::ScratchFolder folder;
    const auto path = folder / L"out.pdf";
    // CREATE_ALWAYS truncates any earlier file, so the file holds only the bytes this test writes.
    engine::OutputHandle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(engine::OutputHandle, INVALID_HANDLE_VALUE);

    EXPECT_NE(WriteThroughRecord("%PDF-", 5), 0);
    EXPECT_NE(WriteThroughRecord("", 0), 0) << "an empty block is written, as nothing";
    EXPECT_NE(WriteThroughRecord("1.7\n", 4), 0);
    CloseHandle(engine::OutputHandle);
    // The three blocks join in call order: "%PDF-" plus nothing plus "1.7\n" gives the nine bytes
    // "%PDF-1.7\n".
    EXPECT_EQ(FileText(path), "%PDF-1.7\n");
    engine::OutputHandle = nullptr;
}

TEST(OutputWriteBlock, NoOutputMeansNoWriteAndNoSystemCall) {
    engine::OutputHandle = nullptr;
    // A preset code that survives the call shows that no system call ran and nothing overwrote it.
    runtime::SetLastDllError(4321);
    EXPECT_EQ(WriteThroughRecord("data", 4), 0);
    EXPECT_EQ(runtime::LastDllError(), 4321u);
}

TEST(OutputWriteBlock, AFailedWriteReturnsZeroAndKeepsItsCode) {
    // Only 0 is taken for "no output": an invalid handle goes to WriteFile and fails there.
    engine::OutputHandle = INVALID_HANDLE_VALUE;
    runtime::SetLastDllError(0);
    EXPECT_EQ(WriteThroughRecord("data", 4), 0);
    EXPECT_EQ(runtime::LastDllError(), static_cast<uint32_t>(ERROR_INVALID_HANDLE));

    // A handle without write access fails in the same way, with its own code.
    testing_support::ScratchFolder folder;
    const auto path = folder / L"readable.pdf";
    // Writes one byte so that OPEN_EXISTING below finds the file.
    std::ofstream(path).put('x');
    engine::OutputHandle = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(engine::OutputHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WriteThroughRecord("data", 4), 0);
    EXPECT_EQ(runtime::LastDllError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    CloseHandle(engine::OutputHandle);
    engine::OutputHandle = nullptr;
}

TEST(OutputWriteBlock, KeepsTheFirstFailedWriteUntilReset) {
    // A save that PDFium calls successful must still be caught when one of its blocks was lost.
    testing_support::ScratchFolder folder;
    const auto path = folder / L"out.pdf";
    engine::OutputHandle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(engine::OutputHandle, INVALID_HANDLE_VALUE);
    engine::ResetOutputWriteFailure();
    EXPECT_NE(WriteThroughRecord("ok", 2), 0);
    EXPECT_EQ(engine::OutputWriteFailure(), 0u);
    CloseHandle(engine::OutputHandle);

    engine::OutputHandle = INVALID_HANDLE_VALUE;
    EXPECT_EQ(WriteThroughRecord("lost", 4), 0);
    engine::OutputHandle = nullptr;
    // This second failure comes from the null handle; the assertion below shows that it does not
    // replace the code already kept.
    EXPECT_EQ(WriteThroughRecord("lost too", 8), 0);
    EXPECT_EQ(engine::OutputWriteFailure(), static_cast<uint32_t>(ERROR_INVALID_HANDLE)) << "the first failure counts";

    engine::ResetOutputWriteFailure();
    EXPECT_EQ(engine::OutputWriteFailure(), 0u);
}

}  // namespace
