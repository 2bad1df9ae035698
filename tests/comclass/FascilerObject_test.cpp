// The instance's interfaces: its identity, the error-information interface, the connection-point container
// that refuses everything, and the type information it describes itself with.
#include <gtest/gtest.h>

#include <ocidl.h>

#include <functional>
#include <string>
#include <vector>

#include "ComclassTesting.h"
#include "comclass/MemberTable.h"
#include "comclass/ThreadErrorRecord.h"
#include "engine/ModuleState.h"

using namespace comclass_tests;

namespace {

// A non-null sentinel written into out parameters before a call, so each check can tell whether
// the call nulled the pointer, left it alone or wrote something else.
void* const Poison = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));

// The _Fasciler and IDispatch pointers are one address, while the IUnknown identity is a different
// address shared with ISupportErrorInfo. Querying from either side must give back the same
// identity and the same _Fasciler pointer, which is what lets COM clients compare objects.
TEST(FascilerObject, AnswersEachInterfaceThroughTheRightPointer) {
    Com<_Fasciler> object = NewFasciler();
    Com<IUnknown> identity = As<IUnknown>(object, IID_IUnknown);
    Com<ISupportErrorInfo> errorInfo = As<ISupportErrorInfo>(object, IID_ISupportErrorInfo);
    Com<IDispatch> dispatch = As<IDispatch>(object, IID_IDispatch);
    Com<IUnknown> identityFromErrorInfo = As<IUnknown>(errorInfo, IID_IUnknown);
    Com<_Fasciler> fromErrorInfo = As<_Fasciler>(errorInfo, IID__Fasciler);

    EXPECT_EQ(static_cast<void*>(identity.Get()), static_cast<void*>(errorInfo.Get()));
    EXPECT_EQ(identity.Get(), identityFromErrorInfo.Get());
    // Identity differs from the _Fasciler pointer, so comparing raw _Fasciler pointers does not
    // tell objects apart; only the IUnknown query gives the identity.
    EXPECT_NE(static_cast<void*>(identity.Get()), static_cast<void*>(object.Get()));
    EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(object.Get()));
    EXPECT_EQ(fromErrorInfo.Get(), object.Get());

    // Each refused query must return E_NOINTERFACE and also null the out pointer; starting from
    // Poison shows that the pointer really was written.
    for (const IID& unanswered : {IID_IPersist, IID_IClassFactory, IID_ITypeInfo, IID_IErrorInfo}) {
        void* out = Poison;
        EXPECT_EQ(object->QueryInterface(unanswered, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
}

// AddRef and Release through two different interfaces move one shared count. Two references are
// held when the calls start, so the returned counts run 3, 4, 3, 2; a separate count per interface
// would give 2 on the first AddRef.
TEST(FascilerObject, CountsReferencesOnOneCount) {
    Com<_Fasciler> object = NewFasciler();  // the creator's reference went to the query, which added one
    Com<ISupportErrorInfo> errorInfo = As<ISupportErrorInfo>(object, IID_ISupportErrorInfo);
    EXPECT_EQ(object->AddRef(), 3u);
    EXPECT_EQ(errorInfo->AddRef(), 4u);
    EXPECT_EQ(object->Release(), 3u);
    EXPECT_EQ(errorInfo->Release(), 2u);
}

// InterfaceSupportsErrorInfo answers S_OK even for an IID the object does not implement, so a
// client may look for error information after a failure on any interface.
TEST(FascilerObject, SupportsErrorInformationForEveryInterface) {
    Com<_Fasciler> object = NewFasciler();
    Com<ISupportErrorInfo> errorInfo = As<ISupportErrorInfo>(object, IID_ISupportErrorInfo);
    // An arbitrary IID that names none of the object's interfaces.
    const IID someOther = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const IID& iid : {IID_IDispatch, IID__Fasciler, someOther}) EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(iid), S_OK);
}

// Two queries return two distinct containers, so the container is not kept on the instance. Both
// of its methods fail with the same HRESULT and leave their out parameters untouched.
TEST(FascilerObject, EveryConnectionPointContainerIsNewAndRefusesBothMethods) {
    Com<_Fasciler> object = NewFasciler();
    Com<IConnectionPointContainer> first = As<IConnectionPointContainer>(object, IID_IConnectionPointContainer);
    Com<IConnectionPointContainer> second = As<IConnectionPointContainer>(object, IID_IConnectionPointContainer);
    EXPECT_NE(first.Get(), second.Get());

    IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(Poison);
    // The failure leaves point at Poison rather than nulling it, and puts error information on the
    // thread.
    EXPECT_EQ(static_cast<uint32_t>(first->FindConnectionPoint(IID_IDispatch, &point)), 0x800A01BDu);
    EXPECT_EQ(static_cast<void*>(point), Poison);
    // TakeErrorInfo consumes the thread's error object, so the check after the second call sees
    // only what EnumConnectionPoints set.
    EXPECT_EQ(TakeErrorInfo().description, L"Object doesn't support this action");

    IEnumConnectionPoints* points = reinterpret_cast<IEnumConnectionPoints*>(Poison);
    EXPECT_EQ(static_cast<uint32_t>(second->EnumConnectionPoints(&points)), 0x800A01BDu);
    EXPECT_EQ(static_cast<void*>(points), Poison);
    const auto seen = TakeErrorInfo();
    EXPECT_EQ(seen.description, L"Object doesn't support this action");
    EXPECT_EQ(seen.source, L"");

    // Its own identity, its own error-information interface, nothing else.
    Com<IUnknown> identity = As<IUnknown>(first, IID_IUnknown);
    // The container's IUnknown is its own pointer, not the Fasciler's identity, so the container
    // is a separate COM object with its own QueryInterface.
    EXPECT_EQ(static_cast<void*>(identity.Get()), static_cast<void*>(first.Get()));
    Com<ISupportErrorInfo> errorInfo = As<ISupportErrorInfo>(first, IID_ISupportErrorInfo);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IConnectionPointContainer), S_OK);
    void* out = Poison;
    // Unlike the two methods above, QueryInterface does null the out pointer when it refuses.
    EXPECT_EQ(first->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

// GetTypeInfoCount reports one object and only index 0 is accepted. Documentation gives the class
// name for MEMBERID_NIL and member names by DISPID.
TEST(FascilerObject, GivesOneTypeInformationObjectThatNamesTheClassAndItsMembers) {
    Com<_Fasciler> object = NewFasciler();
    UINT count = 0;
    EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);

    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(Poison);
    // Index 1 is past the single type information object, so the call fails with E_UNEXPECTED and
    // nulls the out pointer.
    EXPECT_EQ(object->GetTypeInfo(1, 0, &none), E_UNEXPECTED);
    EXPECT_EQ(none, nullptr);

    Com<ITypeInfo> info;
    // A nonzero locale is accepted.
    ASSERT_EQ(object->GetTypeInfo(0, 0x0407, info.Put()), S_OK);
    // The same object also answers ITypeInfo2, which is needed below for GetFuncIndexOfMemId.
    Com<ITypeInfo2> info2 = As<ITypeInfo2>(info, IID_ITypeInfo2);
    runtime::Bstr name;
    EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.Str(), L"Fasciler");
    EXPECT_EQ(info->GetDocumentation(0x60030002, name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.Str(), L"GetLogs");
    // A DISPID that no member has gives E_NOTIMPL.
    EXPECT_EQ(info->GetDocumentation(0x60030009, name.Put(), nullptr, nullptr, nullptr), E_NOTIMPL);

    // Names: the member's own, never its parameters'.
    BSTR names[4] = {};
    // got starts at 99 so the check proves GetNames wrote it; with room for four names it still
    // returns one, because parameter names are not given.
    UINT got = 99;
    EXPECT_EQ(info->GetNames(0x60030000, names, 4, &got), S_OK);
    EXPECT_EQ(got, 1u);
    EXPECT_STREQ(names[0], L"MergePDFs");
    // The caller owns the returned BSTR.
    SysFreeString(names[0]);
    EXPECT_EQ(info->GetNames(DISPID_VALUE, names, 4, &got), E_FAIL);

    FUNCDESC* desc = nullptr;
    // Function index 4 is refused, while DISPID 0x60030003 maps to index 3.
    EXPECT_EQ(info->GetFuncDesc(4, &desc), E_FAIL);
    UINT index = 99;
    EXPECT_EQ(info2->GetFuncIndexOfMemId(0x60030003, INVOKE_FUNC, &index), S_OK);
    EXPECT_EQ(index, 3u);

    void* out = Poison;
    // The type information object answers its own interfaces, not IDispatch.
    EXPECT_EQ(info->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    ITypeComp* comp = nullptr;
    EXPECT_EQ(info->GetTypeComp(&comp), E_NOTIMPL);
}

// Browsers of type information walk the base interfaces a type names; each one it names must be given.
TEST(FascilerObject, TheTypeInformationGivesEveryBaseItCounts) {
    // The base count comes from cImplTypes. Every index below it must yield an HREFTYPE, and that
    // HREFTYPE must resolve to an ITypeInfo.
    Com<_Fasciler> object = NewFasciler();
    Com<ITypeInfo> info;
    ASSERT_EQ(object->GetTypeInfo(0, 0, info.Put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    const WORD bases = attr->cImplTypes;
    // Only the copied count is used after the attributes are released.
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < bases; ++i) {
        SCOPED_TRACE(i);
        HREFTYPE reference = 0;
        ASSERT_EQ(info->GetRefTypeOfImplType(i, &reference), S_OK);
        Com<ITypeInfo> base;
        EXPECT_EQ(info->GetRefTypeInfo(reference, base.Put()), S_OK);
    }
}

// A client may fetch error information after any failed call (the object supports it for every interface): it
// must find the call's own, or none, never what an earlier unrelated error left on the thread.
TEST(FascilerObject, ACallRefusedForANullPointerCarriesNoOtherErrorsInformation) {
    // Each case first leaves an unrelated error on the thread and then passes a null required
    // pointer. The call must return E_POINTER, and any error information it leaves must not be the
    // leftover text.
    Com<_Fasciler> object = NewFasciler();
    // A list with two items, so that in the second case the null result pointer is the only fault.
    BSTR list = SysAllocString(L"a,b");
    VARIANT_BOOL merged = VARIANT_FALSE;
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
    };
    const std::vector<Case> cases = {
        {"MergePDFs without a list", [&] { return object->MergePDFs(nullptr, nullptr, nullptr, &merged); }},
        {"MergePDFs without a result", [&] { return object->MergePDFs(&list, nullptr, nullptr, nullptr); }},
        {"GetLastError without a result", [&] { return object->GetLastError(nullptr); }},
        {"GetLogs without a result", [&] { return object->GetLogs(nullptr); }},
        {"GetTypeInfoCount without a count", [&] { return object->GetTypeInfoCount(nullptr); }},
        {"GetTypeInfo without a result", [&] { return object->GetTypeInfo(0, 0, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LeaveAnUnrelatedError();
        EXPECT_EQ(c.call(), E_POINTER);
        const ErrorInfoSeen seen = TakeErrorInfo();
        EXPECT_NE(seen.description, UnrelatedErrorText);
        if (seen.present) {
            // When error information is present, the thread record's Number holds E_POINTER as a
            // signed 32-bit value.
            EXPECT_EQ(comclass::ThreadErrorRecord().Number, static_cast<int32_t>(E_POINTER));
        }
    }
    // The list is freed only after the loop, because the lambdas hold it by reference.
    SysFreeString(list);
}

// The first instance is released at the end of the block, yet the second instance reads the log
// and last error that the first call left. The call state therefore lives in shared module state
// and not in an instance.
TEST(FascilerObject, InstancesShareTheCallStateAndOutliveNoneOfIt) {
    {
        Com<_Fasciler> first = NewFasciler();
        BSTR list = SysAllocString(L"only-one-item");
        VARIANT_BOOL merged = VARIANT_TRUE;
        // A list without a separator has fewer than two inputs. The call still returns S_OK, and
        // the failure shows only in merged, which is VARIANT_FALSE.
        EXPECT_EQ(first->MergePDFs(&list, nullptr, nullptr, &merged), S_OK);
        EXPECT_EQ(merged, VARIANT_FALSE);
        SysFreeString(list);
    }
    Com<_Fasciler> second = NewFasciler();
    runtime::Bstr logs, last;
    EXPECT_EQ(second->GetLogs(logs.Put()), S_OK);
    EXPECT_EQ(second->GetLastError(last.Put()), S_OK);
    // GetLogs ends each line with CRLF, while GetLastError gives the bare message.
    EXPECT_EQ(logs.Str(), L"Invalid command: Could not find two or more input files.\r\n");
    EXPECT_EQ(last.Str(), L"Invalid command: Could not find two or more input files.");
}

TEST(FascilerObject, HandsOutTheLogAsNullWhileItIsNull) {
    // engine::LogText is shared by all instances, so it is saved here and restored at the end to
    // keep later tests unaffected.
    const runtime::Bstr saved = engine::LogText;
    engine::LogText = runtime::Bstr();
    Com<_Fasciler> object = NewFasciler();
    BSTR logs = reinterpret_cast<BSTR>(Poison);
    EXPECT_EQ(object->GetLogs(&logs), S_OK);
    // A null log comes out as a null BSTR with S_OK, not as an empty string.
    EXPECT_EQ(logs, nullptr);
    // A null out pointer is still refused.
    EXPECT_EQ(object->GetLogs(nullptr), E_POINTER);
    engine::LogText = saved;
}

}  // namespace
