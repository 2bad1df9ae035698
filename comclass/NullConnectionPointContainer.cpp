/*
 * Answers a query for IConnectionPointContainer with an object that has no connection points. Both
 * methods raise run-time error 445 through AtComBoundary. ISupportErrorInfo tells clients to read
 * the error object for those failures.
 */
#include "NullConnectionPointContainer.h"

#include <new>

#include "ComBoundary.h"
#include "runtime/QueryInterface.h"
#include "runtime/ReferenceCount.h"

namespace comclass {

namespace {

constexpr int32_t ObjectDoesNotSupportThisAction = 445;

class NullConnectionPointContainer final : public IConnectionPointContainer, public ISupportErrorInfo {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // IUnknown is served through the IConnectionPointContainer base, so every query for it
        // yields the same pointer.
        IConnectionPointContainer* container = this;
        return runtime::QueryInterfaceFrom(iid, out,
                                           {{IID_IUnknown, container},
                                            {IID_IConnectionPointContainer, container},
                                            {IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return references_.Release(this); }

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return Refuse(); }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID, IConnectionPoint**) override { return Refuse(); }

    // S_OK for any interface, so a client consults the error object after any failure here.
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

private:
    // The lambda only throws. AtComBoundary turns that throw into the HRESULT returned to the
    // caller.
    static HRESULT Refuse() {
        return AtComBoundary([]() -> HRESULT { throw runtime::RuntimeError::FromNumber(ObjectDoesNotSupportThisAction); });
    }

    runtime::ReferenceCount references_;
};

}  // namespace

HRESULT CreateNullConnectionPointContainer(IConnectionPointContainer** out) {
    *out = new (std::nothrow) NullConnectionPointContainer();
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace comclass
