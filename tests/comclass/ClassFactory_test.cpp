// Activation: which class objects DllGetClassObject hands out, what the factory creates, and the export that
// keeps the server loaded.
#include <gtest/gtest.h>

#include <vector>

#include "ComclassTesting.h"
#include "about/AboutBox.h"
#include "comclass/ClassFactory.h"
#include "comclass/ClassTable.h"
#include "runtime/RuntimeError.h"

using namespace comclass_tests;

namespace {

// A non-null value put into each out-pointer before a call, so a test can tell that a failing call
// wrote nullptr and did not just leave the pointer as it was.
void* const Poison = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));

// The cases show the order of the checks inside GetClassObject. The interface is checked first, so
// IDispatch gives E_UNEXPECTED even for a class that does not exist. The class is checked only
// after that, and an unknown class gives CLASS_E_CLASSNOTAVAILABLE. On every failure the
// out-pointer is set to nullptr.
TEST(ClassFactory, IsHandedOutOnlyForACreatableClassAndTheFactoryInterfaces) {
    const CLSID unknownClass = {0x0badc0de, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    struct Case {
        const char* name;
        CLSID classId;
        IID iid;
        HRESULT expected;
    };
    const std::vector<Case> cases = {
        {"Fasciler, IClassFactory", CLSID_Fasciler, IID_IClassFactory, S_OK},
        {"Fasciler, IUnknown", CLSID_Fasciler, IID_IUnknown, S_OK},
        {"AboutMe, IClassFactory", about::CLSID_AboutMe, IID_IClassFactory, S_OK},
        {"Fasciler, IDispatch", CLSID_Fasciler, IID_IDispatch, E_UNEXPECTED},
        {"unknown class, IDispatch", unknownClass, IID_IDispatch, E_UNEXPECTED},
        {"unknown class", unknownClass, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"the all-zero identifier", CLSID{}, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = Poison;
        EXPECT_EQ(comclass::GetClassObject(c.classId, c.iid, &out), c.expected);
        if (c.expected == S_OK) {
            ASSERT_NE(out, nullptr);
            // Each class object that is handed out holds a reference for the caller, which is
            // given back here so that no case leaves a factory alive.
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    // The interface is refused before anything else is looked at, a missing out-pointer included.
    EXPECT_EQ(comclass::GetClassObject(CLSID_Fasciler, IID_IDispatch, nullptr), E_UNEXPECTED);
    // When the interface is accepted, a null out-pointer gives E_POINTER before the unknown class
    // is looked up.
    EXPECT_EQ(comclass::GetClassObject(unknownClass, IID_IClassFactory, nullptr), E_POINTER);
}

TEST(ClassFactory, TheClassTableListsFascilerFirstAndAboutMeLast) {
    const auto table = comclass::ClassTable();
    // The table has exactly two entries, and their order is checked as well as their content.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_TRUE(IsEqualCLSID(table[0].ClassId, CLSID_Fasciler));
    EXPECT_STREQ(table[0].Name, L"Fasciler");
    EXPECT_TRUE(IsEqualCLSID(table[1].ClassId, about::CLSID_AboutMe));
}

TEST(ClassFactory, CreatesWorkingInstancesWithoutAggregation) {
    Com<IClassFactory> factory;
    ASSERT_EQ(comclass::GetClassObject(CLSID_Fasciler, IID_IClassFactory, factory.PutVoid()), S_OK);
    // LockServer is called in pairs: TRUE then FALSE, so the server's lock is balanced again when
    // the test ends.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);

    Com<IDispatch> dispatch;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, dispatch.PutVoid()), S_OK);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    // The new object holds exactly the caller's reference.
    dispatch->AddRef();
    // AddRef raises the count to two and Release brings it back to one, so before these calls the
    // count was one: the reference handed to the caller.
    EXPECT_EQ(dispatch->Release(), 1u);

    Com<IUnknown> outer;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, outer.PutVoid()), S_OK);
    void* out = Poison;
    // A non-null outer unknown asks for aggregation. It is refused, and the out-pointer is set to
    // nullptr.
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    out = Poison;
    // The factory can make an instance, but the instance does not offer IClassFactory, so the new
    // object is not handed out.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    void* notFactory = Poison;
    // The factory itself answers only for IUnknown and IClassFactory.
    EXPECT_EQ(factory->QueryInterface(IID_IDispatch, &notFactory), E_NOINTERFACE);
    EXPECT_EQ(notFactory, nullptr);
}

// A creator that raises, before or after it stored its object: the error reaches the caller as an HRESULT with
// error information, never as an exception across COM, and the stored object does not outlive the failure.
namespace raising {
// Counts the Counted objects that are still alive, so the test can tell whether the factory
// released an object the creator stored before it raised.
LONG liveObjects = 0;
class Counted final : public IUnknown {
public:
    Counted() { InterlockedIncrement(&liveObjects); }
    ~Counted() { InterlockedDecrement(&liveObjects); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }

private:
    // Starts at one, so the object that a creator stores already holds the reference it hands
    // back, and one Release deletes it.
    ULONG count_ = 1;
};
HRESULT __cdecl RaisesAtOnce(IUnknown**) { throw runtime::RuntimeError::FromNumber(7); }
// Stores a live object in the target before raising, so the factory has to release what the
// creator left there.
HRESULT __cdecl RaisesAfterStoring(IUnknown** target) {
    *target = new Counted;
    throw runtime::RuntimeError::FromNumber(5);
}
}  // namespace raising

TEST(ClassFactory, ACreatorThatRaisesFailsTheCreationWithItsError) {
    struct Case {
        comclass::ClassCreator creator;
        uint32_t expected;
        const wchar_t* description;
    };
    for (const Case& c : {Case{raising::RaisesAtOnce, 0x800A0007, L"Out of memory"},
                          Case{raising::RaisesAfterStoring, 0x800A0005, L"Invalid procedure call or argument"}}) {
        // A table entry built around the raising creator. NewClassFactory turns it into a factory
        // in the same way a real entry is.
        const comclass::ClassEntry entry{c.creator, CLSID{}, L"Raising"};
        Com<IClassFactory> factory;
        ASSERT_EQ(comclass::NewClassFactory(entry, factory.Put()), S_OK);
        // Clears the thread's error information so that TakeErrorInfo sees only what
        // CreateInstance left.
        SetErrorInfo(0, nullptr);
        void* out = Poison;
        // Numbered errors map to 0x800A0000 plus the number: 7 becomes 0x800A0007 and 5 becomes
        // 0x800A0005.
        EXPECT_EQ(static_cast<uint32_t>(factory->CreateInstance(nullptr, IID_IUnknown, &out)), c.expected);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(TakeErrorInfo().description, c.description);
        EXPECT_EQ(raising::liveObjects, 0);
    }
}

TEST(ClassFactory, TheServerNeverAgreesToUnload) {
    // Loads the built server by its path and calls its exports, so the test checks the DLL's real
    // entry points.
    HMODULE dll = LoadLibraryW((BinFolder() / L"TevraFascilo.dll").c_str());
    ASSERT_NE(dll, nullptr);
    // GetProcAddress returns a generic function pointer. The cast goes through void* to reach the
    // export's own signature.
    auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    auto getClassObject = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    ASSERT_NE(canUnload, nullptr);
    ASSERT_NE(getClassObject, nullptr);
    // S_FALSE both before a factory exists and after it is released: the answer does not depend on
    // any object count.
    EXPECT_EQ(canUnload(), S_FALSE);
    Com<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_Fasciler, IID_IClassFactory, factory.PutVoid()), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnload(), S_FALSE);
}

}  // namespace
