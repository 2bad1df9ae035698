#include "Fasciler.h"

#include <new>

#include "ComBoundary.h"
#include "FascilerDispatch.h"
#include "MemberTypeInfo.h"
#include "MergePDFs.h"
#include "NullConnectionPointContainer.h"
#include "StateTurn.h"
#include "TevraFascilo.h"
#include "about/AboutBox.h"
#include "engine/ModuleState.h"
#include "runtime/QueryInterface.h"
#include "runtime/ReferenceCount.h"

namespace comclass {

namespace {

class FascilerObject final : public _Fasciler, public ISupportErrorInfo {
public:
    // The error-information interface is the identity: IUnknown answers with it.
    IUnknown* Identity() { return static_cast<ISupportErrorInfo*>(this); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // The one answer outside the list: a new container each time, already holding the caller's reference. It
        // is not a tear-off of this object and its IUnknown is its own: the class raises no events, and a host
        // that looks for them (a script host or an office application binding an object's events) needs only a
        // container whose methods say the action is not supported.
        if (out && IsEqualIID(iid, IID_IConnectionPointContainer))
            return CreateNullConnectionPointContainer(reinterpret_cast<IConnectionPointContainer**>(out));
        _Fasciler* dual = this;
        return runtime::QueryInterfaceFrom(iid, out,
                                           {{IID_IUnknown, Identity()},
                                            {IID_ISupportErrorInfo, Identity()},
                                            {IID_IDispatch, dual},
                                            {IID__Fasciler, dual}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return references_.Release(this); }

    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

    // IDispatch, served from the built-in member table.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return RefusedWithoutErrorInfo(E_POINTER);
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return RefusedWithoutErrorInfo(E_POINTER);
        *info = nullptr;
        if (index != 0) return RefusedWithoutErrorInfo(E_UNEXPECTED);
        const HRESULT hr = CreateMemberTypeInfo(info);
        return FAILED(hr) ? RefusedWithoutErrorInfo(hr) : hr;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return comclass::GetIDsOfNames(names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* arguments, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override {
        return AtComBoundary([&] { return comclass::Invoke(this, id, flags, arguments, result, exception); });
    }

    // _Fasciler
    HRESULT STDMETHODCALLTYPE MergePDFs(BSTR* csPdfFileNames, BSTR* outputPdf, BSTR* password,
                                        VARIANT_BOOL* merged) override {
        return AtComBoundary([&] {
            RequirePointer(csPdfFileNames);
            RequirePointer(merged);
            StateTurn turn(StateTurn::For::Merge);
            // The optional arguments are read through their pointers when the merge comes to them: a caller may
            // pass one variable for two parameters, whose string the list's normalisation replaces.
            const bool ok = comclass::MergePDFs(*csPdfFileNames, outputPdf, password);
            *merged = ok ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetLastError(BSTR* lastMessage) override {
        return AtComBoundary([&] {
            RequirePointer(lastMessage);
            StateTurn turn(StateTurn::For::Reading);
            *lastMessage = engine::LastErrorText.Copy();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetLogs(BSTR* logs) override {
        return AtComBoundary([&] {
            RequirePointer(logs);
            StateTurn turn(StateTurn::For::Reading);
            *logs = engine::LogText.Copy();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE About() override {
        return AtComBoundary([] {
            about::About();
            return S_OK;
        });
    }

private:
    runtime::ReferenceCount references_;
};

}  // namespace

HRESULT __cdecl CreateFasciler(IUnknown** target) {
    if (!target) return E_POINTER;
    auto* instance = new (std::nothrow) FascilerObject();
    if (!instance) return E_OUTOFMEMORY;
    if (*target) (*target)->Release();
    *target = instance->Identity();
    return S_OK;
}

}  // namespace comclass
