// The type library embedded in the DLL, read back as registration and clients read it, held against the
// member table that late binding is served from; and the DLL's version resource.
#include <gtest/gtest.h>

#include <vector>

#include "ComclassTesting.h"
#include "comclass/MemberTable.h"

using namespace comclass_tests;

namespace {

// Loaded both as a type library and for its version resource.
std::wstring DllPath() { return (BinFolder() / L"TevraFascilo.dll").wstring(); }

class TypeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // REGKIND_NONE loads the library embedded in the DLL without registering it, so the test
        // reads it as a client would and leaves the registry untouched.
        ASSERT_EQ(LoadTypeLibEx(DllPath().c_str(), REGKIND_NONE, library_.Put()), S_OK);
        ASSERT_EQ(library_->GetTypeInfoOfGuid(IID__Fasciler, dispatch_.Put()), S_OK);
        HREFTYPE vtableRef = 0;
        // Index -1 on a dual dispinterface yields the reference to its vtable interface; from here
        // on, vtable_ describes the early-bound methods and dispatch_ the dispinterface.
        ASSERT_EQ(dispatch_->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableRef), S_OK);
        ASSERT_EQ(dispatch_->GetRefTypeInfo(vtableRef, vtable_.Put()), S_OK);
    }

    // Copies the attributes out and releases the original at once, so callers hold a plain value
    // with no release to pair; only scalar fields of the copy are read.
    static TYPEATTR Attr(ITypeInfo* info) {
        TYPEATTR* attr = nullptr;
        EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
        const TYPEATTR copy = *attr;
        info->ReleaseTypeAttr(attr);
        return copy;
    }

    Com<ITypeLib> library_;
    Com<ITypeInfo> dispatch_;
    Com<ITypeInfo> vtable_;
};

TEST_F(TypeLibraryTest, DescribesTheLibraryTheClassAndTheInterfaceInThatOrder) {
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(library_->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_TevraFascilo));
    EXPECT_EQ(attr->lcid, 0x409u);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    // Masks the three flags and requires that none of them is set.
    EXPECT_EQ(attr->wLibFlags & (LIBFLAG_FRESTRICTED | LIBFLAG_FCONTROL | LIBFLAG_FHIDDEN), 0);
    library_->ReleaseTLibAttr(attr);
    runtime::Bstr name, help;
    // Index -1 asks for the library's own name and help string rather than a type's.
    ASSERT_EQ(library_->GetDocumentation(-1, name.Put(), help.Put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.Str(), L"TevraFascilo");
    EXPECT_EQ(help.Str(), L"TevraTevraFasciler 32 bit ActiveX tool to merge PDF files");

    // Two types: the coclass at index 0 and _Fasciler at index 1, in the order the test name
    // states.
    ASSERT_EQ(library_->GetTypeInfoCount(), 2u);
    Com<ITypeInfo> coclass;
    ASSERT_EQ(library_->GetTypeInfo(0, coclass.Put()), S_OK);
    const TYPEATTR classAttr = Attr(coclass.Get());
    EXPECT_EQ(classAttr.typekind, TKIND_COCLASS);
    EXPECT_TRUE(IsEqualGUID(classAttr.guid, CLSID_Fasciler));
    EXPECT_TRUE(classAttr.wTypeFlags & TYPEFLAG_FCANCREATE);
    ASSERT_EQ(library_->GetDocumentation(0, name.Put(), help.Put(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.Str(), L"Fasciler");
    EXPECT_TRUE(help.IsNull());
    INT implFlags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(0, &implFlags), S_OK);
    // The coclass's interface at index 0 must be flagged as its default.
    EXPECT_EQ(implFlags, IMPLTYPEFLAG_FDEFAULT);

    ASSERT_EQ(library_->GetDocumentation(1, name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.Str(), L"_Fasciler");
    const TYPEATTR dispatchAttr = Attr(dispatch_.Get());
    EXPECT_EQ(dispatchAttr.typekind, TKIND_DISPATCH);
    // The three flags are tested as a subset, so other flags may also be set.
    const WORD wanted = TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDUAL;
    EXPECT_EQ(dispatchAttr.wTypeFlags & wanted, wanted);
    const TYPEATTR vtableAttr = Attr(vtable_.Get());
    EXPECT_EQ(vtableAttr.typekind, TKIND_INTERFACE);
    EXPECT_TRUE(vtableAttr.wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
    // Four methods of its own beyond those it inherits; the next test counts the same four as
    // OwnSlots.
    EXPECT_EQ(vtableAttr.cFuncs, 4);
}

// Early-bound clients call through the offsets the library gives, so the library must be laid out for the
// process the DLL is loaded into: 32-bit pointers in the i686 product, 64-bit ones in the x86_64 twin.
TEST_F(TypeLibraryTest, IsLaidOutForTheArchitectureOfItsDll) {
    TLIBATTR* libAttr = nullptr;
    ASSERT_EQ(library_->GetLibAttr(&libAttr), S_OK);
    EXPECT_EQ(libAttr->syskind, sizeof(void*) == 4 ? SYS_WIN32 : SYS_WIN64);
    library_->ReleaseTLibAttr(libAttr);

    // Seven slots come before the interface's own: the three of IUnknown and the four of
    // IDispatch, which the dual interface inherits.
    constexpr unsigned DispatchSlots = 7, OwnSlots = 4;
    const TYPEATTR vtableAttr = Attr(vtable_.Get());
    // On a 32-bit build this is (7 + 4) × 4 = 44 bytes; on a 64-bit build, (7 + 4) × 8 = 88.
    EXPECT_EQ(vtableAttr.cbSizeVft, (DispatchSlots + OwnSlots) * sizeof(void*));
    EXPECT_EQ(vtableAttr.cbSizeInstance, sizeof(void*));
    EXPECT_EQ(vtableAttr.cbAlignment, alignof(void*));
    const TYPEATTR dispatchAttr = Attr(dispatch_.Get());
    EXPECT_EQ(dispatchAttr.cbSizeVft, DispatchSlots * sizeof(void*));
    for (UINT i = 0; i < OwnSlots; ++i) {
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(vtable_->GetFuncDesc(i, &desc), S_OK);
        // Method i sits right after the inherited slots: on 32-bit, method 0 is at 7 × 4 = 28 and
        // method 3 at 10 × 4 = 40.
        EXPECT_EQ(static_cast<unsigned>(desc->oVft), (DispatchSlots + i) * sizeof(void*)) << i;
        EXPECT_EQ(desc->callconv, CC_STDCALL) << i;
        vtable_->ReleaseFuncDesc(desc);
    }
}

TEST_F(TypeLibraryTest, MergePDFsHasItsParameterFlagsAndTheStringDefault) {
    FUNCDESC* desc = nullptr;
    ASSERT_EQ(vtable_->GetFuncDesc(0, &desc), S_OK);
    // Method 0 is MergePDFs; this member id is the one the late-bound no-PDFium test passes to
    // Invoke.
    EXPECT_EQ(desc->memid, 0x60030000);
    ASSERT_EQ(desc->cParams, 4);
    EXPECT_EQ(desc->cParamsOpt, 2);
    const std::vector<USHORT> flags = {0x3, 0x13, 0x33, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL};
    for (SHORT p = 0; p < desc->cParams; ++p) {
        EXPECT_EQ(desc->lprgelemdescParam[p].paramdesc.wParamFlags, flags[p]) << p;
        // Every parameter, the retval included, is declared as a pointer.
        EXPECT_EQ(desc->lprgelemdescParam[p].tdesc.vt, VT_PTR);
    }
    // The third parameter, PassWord by the names read below, carries its default through
    // PARAMDESCEX; the default must be a BSTR of length zero.
    const PARAMDESCEX* value = desc->lprgelemdescParam[2].paramdesc.pparamdescex;
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(V_VT(&value->varDefaultValue), VT_BSTR);
    EXPECT_EQ(SysStringLen(V_BSTR(&value->varDefaultValue)), 0u);
    EXPECT_EQ(desc->lprgelemdescParam[3].tdesc.lptdesc->vt, VT_BOOL);
    vtable_->ReleaseFuncDesc(desc);

    // Zeroed so that freeing the slots GetNames leaves unfilled does nothing; names[0] is the
    // method's name, and parameter names start at index 1.
    BSTR names[5] = {};
    UINT count = 0;
    ASSERT_EQ(vtable_->GetNames(0x60030000, names, 5, &count), S_OK);
    ASSERT_GE(count, 4u);
    EXPECT_STREQ(names[1], L"CSPDFFileNames");
    EXPECT_STREQ(names[2], L"OutputPDF");
    EXPECT_STREQ(names[3], L"PassWord");
    for (BSTR n : names) SysFreeString(n);
}

// Late binding describes the class from its member table; the two descriptions must never drift apart.
TEST_F(TypeLibraryTest, TheMemberTableSaysWhatTheTypeLibrarySays) {
    Com<_Fasciler> object = NewFasciler();
    Com<ITypeInfo> served;
    // The type info served through IDispatch is built from the member table; the loop compares it
    // slot by slot with the library's vtable interface, so the table must list members in vtable
    // order.
    ASSERT_EQ(object->GetTypeInfo(0, 0, served.Put()), S_OK);
    const auto members = comclass::MemberTable();
    for (UINT i = 0; i < members.size(); ++i) {
        const comclass::MemberEntry& member = members[i];
        SCOPED_TRACE(testing_support::Narrow(member.Name));
        FUNCDESC* fromLibrary = nullptr;
        ASSERT_EQ(vtable_->GetFuncDesc(i, &fromLibrary), S_OK);
        FUNCDESC* fromTable = nullptr;
        ASSERT_EQ(served->GetFuncDesc(i, &fromTable), S_OK);

        EXPECT_EQ(fromLibrary->memid, member.Id);
        EXPECT_EQ(fromTable->memid, member.Id);
        // Served entries are dispatch functions, yet their vtable offsets must still equal the
        // library's.
        EXPECT_EQ(fromTable->funckind, FUNC_DISPATCH);
        EXPECT_EQ(static_cast<unsigned>(fromLibrary->oVft), member.VtableSlot * sizeof(void*));
        EXPECT_EQ(fromTable->oVft, fromLibrary->oVft);
        EXPECT_EQ(fromTable->cParamsOpt, fromLibrary->cParamsOpt);

        // The library's retval parameter is the member's result.
        const bool hasResult = member.Result != VT_EMPTY;
        // The library counts the retval as a parameter, while the member table gives it as the
        // function's result: for MergePDFs, three table parameters plus the result make the
        // library's four.
        ASSERT_EQ(fromLibrary->cParams, static_cast<SHORT>(member.Parameters.size() + (hasResult ? 1 : 0)));
        ASSERT_EQ(fromTable->cParams, static_cast<SHORT>(member.Parameters.size()));
        if (hasResult) {
            // The retval is the library's last parameter and is a pointer, so its type is read one
            // level down.
            EXPECT_EQ(fromLibrary->lprgelemdescParam[fromLibrary->cParams - 1].tdesc.lptdesc->vt, member.Result);
            EXPECT_EQ(fromTable->elemdescFunc.tdesc.vt, member.Result);
        }
        BSTR names[5] = {};
        UINT count = 0;
        ASSERT_EQ(vtable_->GetNames(member.Id, names, 5, &count), S_OK);
        EXPECT_STREQ(names[0], member.Name);
        for (size_t p = 0; p < member.Parameters.size(); ++p) {
            const ELEMDESC& lib = fromLibrary->lprgelemdescParam[p];
            const ELEMDESC& table = fromTable->lprgelemdescParam[p];
            EXPECT_STREQ(names[p + 1], member.Parameters[p].Name);
            EXPECT_EQ(table.paramdesc.wParamFlags, lib.paramdesc.wParamFlags);
            EXPECT_EQ(table.tdesc.vt, lib.tdesc.vt);
            EXPECT_EQ(table.tdesc.lptdesc->vt, lib.tdesc.lptdesc->vt);
            // A table parameter's type is the pointed-to type, so it is compared with the
            // library's lptdesc.
            EXPECT_EQ(member.Parameters[p].Type, lib.tdesc.lptdesc->vt);
            const bool libraryDefault = lib.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT;
            // A table default is required exactly when the library flags the parameter as having
            // one, and the two default strings must then match.
            EXPECT_EQ(member.Parameters[p].Default != nullptr, libraryDefault);
            if (libraryDefault) {
                EXPECT_STREQ(V_BSTR(&table.paramdesc.pparamdescex->varDefaultValue),
                             V_BSTR(&lib.paramdesc.pparamdescex->varDefaultValue));
            }
        }
        for (BSTR n : names) SysFreeString(n);
        vtable_->ReleaseFuncDesc(fromLibrary);
        served->ReleaseFuncDesc(fromTable);
    }
}

TEST(VersionResource, CarriesTheVersionAndTheDescription) {
    const std::wstring path = DllPath();
    DWORD ignored = 0;
    // A size of zero means the DLL carries no version resource at all.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // 1.00.00008 packs major 1 and minor 0 into the high and low words of the MS value, and 0 and
    // 8 into the LS value: 0x00010000 and 0x00000008.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000008u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000008u);

    DWORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // Exactly one translation of two words, 4 bytes: language 0x409 and code page 1200.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(LOWORD(*translation), 0x409);
    EXPECT_EQ(HIWORD(*translation), 1200);

    for (const auto& [key, expected] : {std::pair{L"FileVersion", L"1.00.00008"}, {L"ProductVersion", L"1.00.00008"},
                                        {L"FileDescription", L"32 bits Dll for merging PDF files"}}) {
        wchar_t* value = nullptr;
        // 040904B0 is that translation written in hex, language 0409 followed by code page 04B0
        // (1200), so the strings are looked up under the pair the resource declares.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        ASSERT_TRUE(VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << key;
        EXPECT_STREQ(value, expected);
    }
}

}  // namespace
