#pragma once
// What the COM-surface tests share: owned COM pointers and strings, an instance made by the class's own
// creator, PDFium made findable, and a look at the thread's error information.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <ocidl.h>

#include <filesystem>
#include <string>
#include <utility>

#include "TevraFascilo.h"
#include "comclass/Fasciler.h"
#include "runtime/Bstr.h"
#include "runtime/Owners.h"
#include "tests/support/TestSupport.h"

namespace comclass_tests {

template <typename T>
using Com = runtime::ComPtr<T>;

// The object through another interface, which it must have.
template <typename U, typename T>
Com<U> As(const Com<T>& object, REFIID iid) {
    HRESULT hr = E_FAIL;
    Com<U> other = object.template QueryTo<U>(iid, &hr);
    EXPECT_EQ(hr, S_OK);
    return other;
}

// A new instance through the class's creator, as the class factory makes it.
inline Com<_Fasciler> NewFasciler() {
    IUnknown* created = nullptr;
    EXPECT_EQ(comclass::CreateFasciler(&created), S_OK);
    return As<_Fasciler>(Com<IUnknown>::Attach(created), IID__Fasciler);
}

// The build's bin folder, which holds TevraFascilo.dll and pdfium_x86.dll.
inline std::filesystem::path BinFolder() {
    return testing_support::ProgramFolder().parent_path().parent_path() / L"bin";
}

// PDFium is loaded by bare name; the test makes the bin folder part of the search order.
inline void FindPdfiumInBin() {
    ASSERT_TRUE(std::filesystem::exists(BinFolder() / L"pdfium_x86.dll")) << "build the pdfium_x86 target first";
    SetDllDirectoryW(BinFolder().c_str());
}

struct ErrorInfoSeen {
    bool present = false;
    std::wstring description;
    std::wstring source;
    bool sourceNull = true;
};

// Takes the thread's error information, as a client does after a failed call.
inline ErrorInfoSeen TakeErrorInfo() {
    ErrorInfoSeen seen;
    Com<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK || !info.Get()) return seen;
    seen.present = true;
    runtime::Bstr description, source;
    info->GetDescription(description.Put());
    info->GetSource(source.Put());
    seen.description = description.Str();
    seen.source = source.Str();
    seen.sourceNull = source.IsNull();
    return seen;
}

// Leaves a real error of the class on the thread, unrelated to whatever the test calls next: a connection
// point container refuses FindConnectionPoint with "Object doesn't support this action".
constexpr wchar_t UnrelatedErrorText[] = L"Object doesn't support this action";
inline void LeaveAnUnrelatedError() {
    Com<_Fasciler> object = NewFasciler();
    Com<IConnectionPointContainer> container = As<IConnectionPointContainer>(object, IID_IConnectionPointContainer);
    IConnectionPoint* point = nullptr;
    EXPECT_FALSE(SUCCEEDED(container->FindConnectionPoint(IID_IDispatch, &point)));
}

}  // namespace comclass_tests
