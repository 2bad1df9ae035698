// The PDF library is bound by its bare name through the ordinary search order. These tests start in a folder
// without it, then make the current folder the one that holds a stand-in library lacking FPDF_SaveAsCopy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/CallLog.h"
#include "engine/ExternalDeclarations.h"
#include "engine/InitPdfium.h"
#include "engine/MergePdfFiles.h"
#include "engine/ModuleState.h"
#include "runtime/LastDllError.h"
#include "runtime/RuntimeError.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
namespace declared = engine::declared;

namespace {

fs::path StandInFolder() { return testing_support::ProgramFolder().parent_path() / L"fixture_pdfium"; }

void UseStandInLibrary() { fs::current_path(StandInFolder()); }

template <typename Call>
std::wstring BindingFailure(Call call) {
    try {
        call();
    } catch (const runtime::RuntimeError& error) {
        EXPECT_EQ(error.kind(), runtime::RuntimeError::Kind::Binding);
        EXPECT_EQ(static_cast<uint32_t>(error.value()), 0xEAEAEA06u);
        return error.description();
    }
    return L"(bound)";
}

int FixtureCount(const char* name) {
    auto counter = reinterpret_cast<int(__cdecl*)()>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"pdfium_x86"), name)));
    return counter ? counter() : -1;
}

// Must stay the first test: it needs a process in which nothing has bound the library yet.
TEST(PdfiumBinding, WithoutTheLibraryEachCallFailsUntilItIsInstalled) {
    ASSERT_EQ(GetModuleHandleW(L"pdfium_x86"), nullptr);
    ASSERT_FALSE(fs::exists(testing_support::ProgramFolder() / L"pdfium_x86.dll"));
    testing_support::ScratchFolder empty;
    fs::current_path(empty.path());
    engine::ResetLog();

    for (int attempt = 0; attempt < 2; ++attempt) {
        runtime::SetLastDllError(77);
        EXPECT_EQ(BindingFailure([] { engine::InitPdfium(); }), L"Unable to load DLL");
        EXPECT_EQ(runtime::LastDllError(), 0u);
        EXPECT_FALSE(engine::PdfiumInitialized);
        EXPECT_EQ(engine::LogText.View(), L"");
    }
    EXPECT_EQ(BindingFailure([] { declared::FPDF_GetPageCount(nullptr); }), L"Unable to load DLL");

    UseStandInLibrary();
    // The stand-in lacks this one: the library is loaded, found wanting, and released again.
    EXPECT_EQ(BindingFailure([] { declared::FPDF_SaveAsCopy(nullptr, nullptr, 2); }), L"Unable to find DLL entry point");
    EXPECT_EQ(GetModuleHandleW(L"pdfium_x86"), nullptr);

    engine::InitPdfium();
    EXPECT_TRUE(engine::PdfiumInitialized);
    EXPECT_EQ(engine::LogText.View(), L"Successfully initialized pdfium...\r\n");
    EXPECT_EQ(FixtureCount("FixtureInitCount"), 1);

    // Once per process: no second initialisation and no second line.
    engine::InitPdfium();
    EXPECT_EQ(FixtureCount("FixtureInitCount"), 1);
    EXPECT_EQ(engine::LogText.View(), L"Successfully initialized pdfium...\r\n");
}

TEST(PdfiumBinding, AMissingFunctionFailsAtEachOfItsCallsOnly) {
    UseStandInLibrary();
    EXPECT_NE(declared::FPDF_CreateNewDocument(), nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        runtime::SetLastDllError(77);
        engine::FpdfFileWrite record{1, nullptr};
        EXPECT_EQ(BindingFailure([&] { declared::FPDF_SaveAsCopy(declared::FPDF_CreateNewDocument(), &record, 2); }),
                  L"Unable to find DLL entry point");
        EXPECT_EQ(runtime::LastDllError(), 0u);
        EXPECT_FALSE(declared::FPDF_SaveAsCopy.IsBound());
    }
    EXPECT_TRUE(declared::FPDF_CreateNewDocument.IsBound());
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A real merge of two files with the stand-in library: everything binds but the save. The error leaves the
// engine with the output closed; an output this call made is removed, an existing one keeps its bytes, since
// the save never began. A second call fails in the same way.
TEST(PdfiumBinding, AMergeWhoseSaveCannotBeBoundReleasesItsOutput) {
    UseStandInLibrary();
    testing_support::ScratchFolder folder;
    const fs::path a = folder.Copy(L"a3.pdf"), b = folder.Copy(L"b2.pdf");
    const fs::path created = folder / L"new.pdf", existing = folder.Copy(L"c1.pdf", L"existing.pdf");
    const std::string existingBefore = FileText(existing);
    engine::InputTable inputs{{a.wstring(), L"a3.pdf", {}}, {b.wstring(), L"b2.pdf", {}}};
    for (const fs::path& out : {created, created, existing, existing}) {
        SCOPED_TRACE(testing_support::Narrow(out.wstring()));
        engine::CurrentPassword = runtime::Bstr(L"open");  // the stand-in opens any bytes with it
        engine::ResetLog();
        EXPECT_EQ(BindingFailure([&] { engine::MergePdfFiles(out.wstring(), inputs, false); }),
                  L"Unable to find DLL entry point");
        EXPECT_NE(engine::LogText.Str().find(L"pages from b2.pdf\r\n"), std::wstring::npos);
        if (out == created) {
            EXPECT_FALSE(fs::exists(out));
        } else {
            EXPECT_EQ(FileText(out), existingBefore);
            EXPECT_TRUE(DeleteFileW(out.c_str())) << "the output is still open";
            ASSERT_TRUE(CopyFileW(testing_support::Fixture(L"c1.pdf").c_str(), out.c_str(), FALSE));
        }
    }
    EXPECT_EQ(FileText(a), FileText(testing_support::Fixture(L"a3.pdf")));
}

#if defined(__i386__) || defined(_M_IX86)
// Only 32-bit x86 has more than one calling convention, and there it is part of the function type: every
// PDF function is caller-cleans.
template <typename R, typename... A>
constexpr bool CallerCleans(R(__cdecl*)(A...)) { return true; }
template <typename R, typename... A>
constexpr bool CallerCleans(R(WINAPI*)(A...)) { return false; }
template <typename Declaration>
constexpr bool IsCdecl(const Declaration&) { return CallerCleans(typename Declaration::Pointer{}); }

static_assert(IsCdecl(declared::FPDF_InitLibrary) && IsCdecl(declared::FPDF_CreateNewDocument) &&
              IsCdecl(declared::FPDF_LoadMemDocument) && IsCdecl(declared::FPDF_GetPageCount) &&
              IsCdecl(declared::FPDF_ImportPages) && IsCdecl(declared::FPDF_GetLastError) &&
              IsCdecl(declared::FPDF_SaveAsCopy) && IsCdecl(declared::FPDF_CloseDocument));
static_assert(CallerCleans(decltype(engine::FpdfFileWrite::WriteBlock){}));
#endif

TEST(PdfiumBinding, CallsPassTheirArgumentsInOrderAndKeepTheLastError) {
    UseStandInLibrary();
    const char bytes[] = "%PDF";
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(declared::FPDF_LoadMemDocument(bytes, 4, "open"), bytes + 4);
        ASSERT_EQ(declared::FPDF_LoadMemDocument(bytes, 4, nullptr), nullptr);
        ASSERT_EQ(declared::FPDF_GetLastError(), 4u);
        ASSERT_EQ(declared::FPDF_ImportPages(reinterpret_cast<void*>(3), reinterpret_cast<void*>(2), "1-3", 5),
                  3 * 1000 + 2 * 100 + 3 * 10 + 5);
        ASSERT_EQ(declared::FPDF_ImportPages(reinterpret_cast<void*>(1), reinterpret_cast<void*>(4), nullptr, round),
                  1000 + 400 + round);

        SetLastError(0);
        runtime::SetLastDllError(0);
        ASSERT_EQ(declared::FPDF_GetPageCount(reinterpret_cast<void*>(round)), round);
        // The library left its own last error; it is kept like a Windows function's.
        ASSERT_EQ(runtime::LastDllError(), 0x4242u);
    }
    const int closedBefore = FixtureCount("FixtureCloseCount");
    declared::FPDF_CloseDocument(nullptr);
    declared::FPDF_CloseDocument(declared::FPDF_CreateNewDocument());
    EXPECT_EQ(FixtureCount("FixtureCloseCount"), closedBefore + 1);
}

}  // namespace
