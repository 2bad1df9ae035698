// A run-time error that leaves a method: the HRESULT the client gets, and what the thread's error record and
// error object then report.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ComclassTesting.h"
#include "comclass/ComBoundary.h"
#include "comclass/ThreadErrorRecord.h"
#include "runtime/RuntimeError.h"

using comclass_tests::TakeErrorInfo;
using runtime::RuntimeError;

namespace {

// One thrown error, together with the HRESULT the client should get and the number and description
// the thread's record should hold.
struct BoundaryCase {
    const char* name;
    RuntimeError error;
    uint32_t hresult;
    int32_t number;
    std::wstring description;
};

// A numbered error becomes 0x800A0000 plus its number, so 91 (0x5B) gives 0x800A005B. A number
// without its own text, such as 1234 (0x4D2), gets the generic description. An error raised from a
// known HRESULT keeps that HRESULT, while the record holds the matching run-time number:
// DISP_E_OVERFLOW gives 6, "Overflow". An HRESULT in the 0x800A range gives its low part as the
// number: 0x800A0009 gives 9. A binding failure keeps its own text, and its number equals its
// HRESULT.
TEST(ErrorBoundary, EachKindOfErrorGivesItsHResultNumberAndDescription) {
    const std::vector<BoundaryCase> cases = {
        {"numbered error", RuntimeError::FromNumber(91), 0x800A005B, 91,
         L"Object variable or With block variable not set"},
        {"numbered error with its own text", RuntimeError::FromNumber(400, L"Form already displayed; can't show modally"),
         0x800A0190, 400, L"Form already displayed; can't show modally"},
        {"number without a text", RuntimeError::FromNumber(1234), 0x800A04D2, 1234,
         L"Application-defined or object-defined error"},
        {"overflow", RuntimeError::FromHResult(DISP_E_OVERFLOW), 0x8002000A, 6, L"Overflow"},
        {"type mismatch", RuntimeError::FromHResult(DISP_E_TYPEMISMATCH), 0x80020005, 13, L"Type mismatch"},
        {"member not found", RuntimeError::FromHResult(DISP_E_MEMBERNOTFOUND), 0x80020003, 438,
         L"Object doesn't support this property or method"},
        {"bad variable type", RuntimeError::FromHResult(DISP_E_BADVARTYPE), 0x80020008, 458,
         L"Application-defined or object-defined error"},
        {"named argument", RuntimeError::FromHResult(DISP_E_PARAMNOTFOUND), 0x80020004, 448,
         L"Named argument not found"},
        {"division", RuntimeError::FromHResult(DISP_E_DIVBYZERO), 0x80020012, 11, L"Division by zero"},
        {"invalid argument", RuntimeError::FromHResult(E_INVALIDARG), 0x80070057, 5,
         L"Invalid procedure call or argument"},
        {"run-time HRESULT", RuntimeError::FromHResult(static_cast<HRESULT>(0x800A0009)), 0x800A0009, 9,
         L"Subscript out of range"},
        {"binding", RuntimeError::BindingFailure(L"Unable to load DLL"), 0xEAEAEA06, static_cast<int32_t>(0xEAEAEA06),
         L"Unable to load DLL"},
        {"entry point", RuntimeError::BindingFailure(L"Unable to find DLL entry point"), 0xEAEAEA06,
         static_cast<int32_t>(0xEAEAEA06), L"Unable to find DLL entry point"},
    };
    for (const BoundaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears any error information left by the case before, so the later check sees this
        // case's error.
        SetErrorInfo(0, nullptr);
        // The body throws. AtComBoundary catches the error and turns it into the returned HRESULT,
        // filling the thread's record and error object on the way.
        const HRESULT hr = comclass::AtComBoundary([&]() -> HRESULT { throw c.error; });
        EXPECT_EQ(static_cast<uint32_t>(hr), c.hresult);
        const comclass::ErrorRecord& record = comclass::ThreadErrorRecord();
        EXPECT_EQ(record.Number, c.number);
        EXPECT_EQ(record.Description.Str(), c.description);
        // None of these errors carries a source, help file or help context. The error object
        // reports the empty source as an empty string.
        EXPECT_TRUE(record.Source.View().empty());
        EXPECT_TRUE(record.HelpFile.View().empty());
        EXPECT_EQ(record.HelpContext, 0u);
        const auto seen = TakeErrorInfo();
        EXPECT_TRUE(seen.present);
        EXPECT_EQ(seen.description, c.description);
        EXPECT_EQ(seen.source, L"");
    }
}

// An HRESULT that maps to no run-time number is stored as its own record number. Its description
// comes from the system's message text, with the trailing line break removed.
TEST(ErrorBoundary, AnHResultWithoutANumberIsDescribedByTheSystemMessage) {
    // Whatever the system says, without the line break that ends its message.
    std::wstring expected = testing_support::SystemText(static_cast<uint32_t>(E_ACCESSDENIED));
    while (!expected.empty() && (expected.back() == L'\n' || expected.back() == L'\r')) expected.pop_back();
    // Without this check, an empty system text would let the description comparison pass without
    // testing anything.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(comclass::AtComBoundary([]() -> HRESULT { throw RuntimeError::FromHResult(E_ACCESSDENIED); }),
              E_ACCESSDENIED);
    EXPECT_EQ(comclass::ThreadErrorRecord().Number, static_cast<int32_t>(E_ACCESSDENIED));
    EXPECT_EQ(TakeErrorInfo().description, expected);

    // A code the system has no text for.
    const HRESULT unknown = static_cast<HRESULT>(0xA0BC1234);
    EXPECT_EQ(comclass::AtComBoundary([&]() -> HRESULT { throw RuntimeError::FromHResult(unknown); }), unknown);
    // With no system text to use, the description falls back to the generic text that unknown
    // numbers also get.
    EXPECT_EQ(TakeErrorInfo().description, L"Application-defined or object-defined error");
}

// Windows calls that fail without leaving a code give HRESULT_FROM_WIN32(0), which is S_OK: an error raised
// with it, or with any other success code, must still fail the call.
TEST(ErrorBoundary, AnErrorRaisedWithASuccessCodeFailsTheCall) {
    // For each success code, the call returns E_FAIL, the record number is E_FAIL, and error
    // information is still left for the client.
    for (const HRESULT success : {S_OK, S_FALSE, HRESULT_FROM_WIN32(ERROR_SUCCESS)}) {
        SCOPED_TRACE(success);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(comclass::AtComBoundary([&]() -> HRESULT { throw RuntimeError::FromHResult(success); }), E_FAIL);
        EXPECT_EQ(comclass::ThreadErrorRecord().Number, static_cast<int32_t>(E_FAIL));
        EXPECT_TRUE(TakeErrorInfo().present);
    }
}

TEST(ErrorBoundary, MemoryExhaustionPassesAsOutOfMemory) {
    // std::bad_alloc is caught like a run-time error and reported as E_OUTOFMEMORY, which is
    // 0x8007000E, both as the returned code and as the record number.
    const HRESULT hr = comclass::AtComBoundary([]() -> HRESULT { throw std::bad_alloc(); });
    EXPECT_EQ(static_cast<uint32_t>(hr), 0x8007000Eu);
    EXPECT_EQ(comclass::ThreadErrorRecord().Number, static_cast<int32_t>(0x8007000E));
    EXPECT_TRUE(TakeErrorInfo().present);
}

// The record is written only when the body throws. A body that returns S_OK keeps the number 13
// from the failure before it.
TEST(ErrorBoundary, ABodyThatReturnsLeavesTheRecordAlone) {
    comclass::AtComBoundary([]() -> HRESULT { throw RuntimeError::FromNumber(13); });
    EXPECT_EQ(comclass::AtComBoundary([] { return S_OK; }), S_OK);
    EXPECT_EQ(comclass::ThreadErrorRecord().Number, 13);
}

// The error object is taken before either error is raised, and its description then follows each
// new error: 6 gives "Overflow" and 94 gives "Invalid use of Null". So it reads the thread's
// record each time it is asked, not at the moment it was taken.
TEST(ErrorBoundary, TheErrorObjectReadsTheRecordWhenAsked) {
    IErrorInfo* info = comclass::ThreadErrorInfo();
    comclass::AtComBoundary([]() -> HRESULT { throw RuntimeError::FromNumber(6); });
    runtime::Bstr first;
    ASSERT_EQ(info->GetDescription(first.Put()), S_OK);
    comclass::AtComBoundary([]() -> HRESULT { throw RuntimeError::FromNumber(94); });
    runtime::Bstr second, helpFile;
    // Preset to a non-zero value, so the check below proves that GetHelpContext wrote zero.
    DWORD context = 0xdeadbeef;
    GUID guid{};
    ASSERT_EQ(info->GetDescription(second.Put()), S_OK);
    EXPECT_EQ(first.Str(), L"Overflow");
    EXPECT_EQ(second.Str(), L"Invalid use of Null");
    EXPECT_EQ(info->GetHelpFile(helpFile.Put()), S_OK);
    EXPECT_TRUE(helpFile.IsNull());
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 0u);
    EXPECT_EQ(info->GetGUID(&guid), E_NOTIMPL);
    // A client's reference, taken and given back, leaves the thread's own.
    info->AddRef();
    // After a balanced AddRef and Release, the object can still be used: the client's pair of
    // calls does not drop the reference the thread keeps.
    info->Release();
    runtime::Bstr again;
    EXPECT_EQ(info->GetDescription(again.Put()), S_OK);
    EXPECT_EQ(again.Str(), L"Invalid use of Null");
}

// A client may keep the error object it took after the thread that raised the error has ended, and COM releases
// what it still holds of an ended thread's error whenever it likes.
TEST(ErrorBoundary, TheErrorObjectOutlivesTheThreadThatRaisedIt) {
    // The object is taken inside a thread that then ends. The eight short-lived threads that
    // follow each raise an error with a 40-character text, and the kept object must still return
    // the first thread's description after all of them.
    IErrorInfo* kept = nullptr;
    std::thread raising([&] {
        comclass::AtComBoundary([]() -> HRESULT { throw RuntimeError::FromNumber(94); });
        GetErrorInfo(0, &kept);
    });
    raising.join();
    // Threads that come and go meanwhile, leaving their errors with COM, reuse whatever memory was freed.
    for (int i = 0; i < 8; ++i) {
        std::thread([] {
            comclass::AtComBoundary([]() -> HRESULT { throw RuntimeError::FromNumber(5, std::wstring(40, L'x')); });
        }).join();
    }
    ASSERT_NE(kept, nullptr);
    runtime::Bstr description;
    EXPECT_EQ(kept->GetDescription(description.Put()), S_OK);
    EXPECT_EQ(description.Str(), L"Invalid use of Null");
    kept->Release();
}

// Each thread has its own record. A new thread starts with an empty description, and its error 11
// ("Division by zero") leaves the main thread's error 5 and that thread's error object unchanged.
TEST(ErrorBoundary, AnErrorOnOneThreadLeavesAnotherThreadsRecordAsItWas) {
    comclass::AtComBoundary([]() -> HRESULT { throw RuntimeError::FromNumber(5); });
    std::wstring otherBefore, otherAfter;
    int32_t otherNumber = -1;
    std::thread other([&] {
        otherBefore = comclass::ThreadErrorRecord().Description.Str();
        comclass::AtComBoundary([]() -> HRESULT { throw RuntimeError::FromNumber(11); });
        otherNumber = comclass::ThreadErrorRecord().Number;
        otherAfter = TakeErrorInfo().description;
    });
    other.join();
    EXPECT_EQ(otherBefore, L"");
    EXPECT_EQ(otherNumber, 11);
    EXPECT_EQ(otherAfter, L"Division by zero");
    EXPECT_EQ(comclass::ThreadErrorRecord().Number, 5);
    EXPECT_EQ(TakeErrorInfo().description, L"Invalid procedure call or argument");
}

}  // namespace
