/*
 * Tests the runtime's owning wrappers: UniqueAny for raw handles, ComPtr for COM references and
 * ScopeExit for deferred actions. Close functions append each handle to the global closed list in
 * call order, so every case can check both which handles were closed and how many times. Counted
 * tracks how many of its objects are alive, so ComPtr's reference handling can be seen.
 */
#include "runtime/Owners.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "runtime/QueryInterface.h"
#include "runtime/ReferenceCount.h"
#include "runtime/RuntimeError.h"

namespace {

// Cleared before each case. The order of entries matters, because some cases expect two closes in
// a set order.
std::vector<intptr_t> closed;

void* H(intptr_t value) { return reinterpret_cast<void*>(value); }
void __cdecl Record(void* handle) { closed.push_back(reinterpret_cast<intptr_t>(handle)); }
// Like a bound close whose binding cannot be made.
void __cdecl RecordAndRaise(void* handle) {
    Record(handle);
    throw runtime::RuntimeError::BindingFailure(L"Unable to find DLL entry point");
}

using Owned = runtime::UniqueAny<void*, Record>;
using OwnedFile = runtime::UniqueAny<void*, Record, -1>;
using RaisingOwned = runtime::UniqueAny<void*, RecordAndRaise>;

// In "moved over a held handle", b's own handle 2 is closed during the assignment and handle 1 is
// closed when b leaves scope, which gives {2, 1}.
TEST(UniqueAny, ClosesEachHandleOnceOnEveryWayOut) {
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<intptr_t> closes;
    } cases[] = {
        {"end of scope", [] { Owned h(H(1)); }, {1}},
        {"reset, then end of scope", [] { Owned h(H(1)); h.Reset(); }, {1}},
        {"reset to another handle", [] { Owned h(H(1)); h.Reset(H(2)); }, {1, 2}},
        {"put over a held handle", [] { Owned h(H(1)); *h.Put() = H(2); }, {1, 2}},
        {"moved into another owner", [] { Owned a(H(1)); Owned b(std::move(a)); }, {1}},
        {"moved over a held handle", [] { Owned a(H(1)); Owned b(H(2)); b = std::move(a); }, {2, 1}},
        {"detached", [] { Owned h(H(1)); h.Detach(); }, {}},
        {"null holds nothing", [] { Owned h(nullptr); h.Reset(); }, {}},
        {"a file owner takes INVALID_HANDLE_VALUE as empty", [] { OwnedFile h(INVALID_HANDLE_VALUE); h.Reset(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closed.clear();
        c.run();
        EXPECT_EQ(closed, c.closes);
    }
    // The third template argument is the empty value, so an OwnedFile holding INVALID_HANDLE_VALUE
    // converts to false.
    EXPECT_FALSE(OwnedFile(INVALID_HANDLE_VALUE));
}

// The merge closes its documents with Reset so that a close that cannot be bound is reported; the owner must
// then hold nothing, or its destructor would try again.
TEST(UniqueAny, AFailedCloseRaisesFromResetAndIsNotTriedAgain) {
    closed.clear();
    {
        RaisingOwned h(H(1));
        EXPECT_THROW(h.Reset(), runtime::RuntimeError);
        // The owner is already empty after the throwing Reset, so leaving the scope adds nothing
        // more and closed stays {1}.
        EXPECT_FALSE(h);
    }
    EXPECT_EQ(closed, std::vector<intptr_t>{1});

    closed.clear();
    // Here the close raises from the destructor instead, and the error does not escape, though the
    // close was still attempted.
    EXPECT_NO_THROW({ RaisingOwned h(H(2)); });
    EXPECT_EQ(closed, std::vector<intptr_t>{2});
}

// live goes up in the constructor and down in the destructor. The destructor is private, so only
// ReferenceCount, as a friend, can destroy the object on its last Release.
class Counted final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return runtime::QueryInterfaceFrom(iid, out, {{IID_IUnknown, this}});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return references_.Release(this); }
    static inline int live = 0;
    Counted() { ++live; }

private:
    ~Counted() { --live; }
    friend class runtime::ReferenceCount;
    runtime::ReferenceCount references_;
};

TEST(ComPtr, HoldsOneReferencePerOwner) {
    {
        // Attach takes over the reference from new without adding one, which is why AddRef below
        // returns 3 and not 4.
        auto first = runtime::ComPtr<Counted>::Attach(new Counted);
        runtime::ComPtr<Counted> copy = first;
        EXPECT_EQ(first->AddRef(), 3u);  // the two owners and this call
        first->Release();
        runtime::ComPtr<Counted> moved = std::move(copy);
        EXPECT_FALSE(copy);
        first.Reset();
        EXPECT_EQ(Counted::live, 1) << "the moved reference still holds the object";

        HRESULT hr = S_OK;
        EXPECT_TRUE(moved.QueryTo<IUnknown>(IID_IUnknown, &hr));
        EXPECT_EQ(hr, S_OK);
        // Only IUnknown is listed in QueryInterface, so asking for IDispatch gives false and
        // writes E_NOINTERFACE into hr.
        EXPECT_FALSE(moved.QueryTo<IDispatch>(IID_IDispatch, &hr));
        EXPECT_EQ(hr, E_NOINTERFACE);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(ScopeExit, RunsOnceUnlessDismissedAndKeepsItsErrorToItself) {
    int runs = 0;
    { runtime::ScopeExit count([&] { ++runs; }); }
    EXPECT_EQ(runs, 1);
    {
        runtime::ScopeExit count([&] { ++runs; });
        count.Dismiss();
    }
    EXPECT_EQ(runs, 1);
    // The action runs, so runs becomes 2, but its RuntimeError is kept inside ScopeExit.
    EXPECT_NO_THROW({
        runtime::ScopeExit raise([&] {
            ++runs;
            throw runtime::RuntimeError::FromNumber(5);
        });
    });
    EXPECT_EQ(runs, 2);
}

}  // namespace
