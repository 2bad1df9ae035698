#include "ClassFactory.h"

#include <new>

#include "ClassTable.h"
#include "ComBoundary.h"
#include "runtime/Owners.h"
#include "runtime/QueryInterface.h"
#include "runtime/ReferenceCount.h"

namespace comclass {

namespace {

class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(const ClassEntry& entry) : entry_(entry) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return runtime::QueryInterfaceFrom(iid, out, {{IID_IUnknown, this}, {IID_IClassFactory, this}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return references_.Release(this); }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // A creator may raise (the About form's, when its design cannot be loaded, after it stored the object):
        // the error must not cross into COM, and what the creator stored goes with the failure. The creator's
        // reference goes once the caller has its own, so an unanswered query frees the object.
        runtime::ComPtr<IUnknown> created;
        const HRESULT hr = AtComBoundary([&] { return entry_.Create(created.Put()); });
        if (FAILED(hr)) return hr;
        return created->QueryInterface(iid, out);
    }
    // The server never unloads while the process runs, so there is nothing to lock.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    const ClassEntry& entry_;
    runtime::ReferenceCount references_;
};

}  // namespace

HRESULT NewClassFactory(const ClassEntry& entry, IClassFactory** out) {
    *out = new (std::nothrow) ClassFactory(entry);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetClassObject(REFCLSID classId, REFIID iid, void** out) {
    // The interface is judged before anything else, the class included.
    if (!IsEqualIID(iid, IID_IClassFactory) && !IsEqualIID(iid, IID_IUnknown)) {
        if (out) *out = nullptr;
        return E_UNEXPECTED;
    }
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const ClassEntry& entry : ClassTable()) {
        if (IsEqualCLSID(entry.ClassId, classId)) return NewClassFactory(entry, reinterpret_cast<IClassFactory**>(out));
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace comclass
