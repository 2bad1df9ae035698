// The bridge's one way to report a failure, from the trap guard up to the exports, which alone turn it into
// one of PDFium's error codes.
#pragma once

#include <cstdint>
#include <utility>

namespace pdfium_bridge {

enum class CallResult : uint8_t {
    Ok,
    // The module trapped, ran past its time bound, or could not be run: its instance is not to be used again.
    Trapped,
    // Memory the bridge or the module's heap needed was short.
    OutOfMemory,
    // No instance could be built.
    NoInstance,
    // The module thread could not be started.
    NoThread,
    // The handle's document went with an instance that trapped.
    DeadDocument,
    // PDFium failed part-way through an import; the pages it had inserted were taken out again.
    PartialImport,
    // The caller's arguments describe no file bytes.
    BadArguments,
};

// A value, or the failure that stopped it being made.
template <typename T>
class Expected {
public:
    Expected(T value) : value_(std::move(value)) {}
    // Only for a failure: an Ok without a value is a bridge defect.
    Expected(CallResult failure) : result_(failure) {}

    bool Ok() const { return result_ == CallResult::Ok; }
    CallResult Result() const { return result_; }
    T& operator*() { return value_; }
    const T& operator*() const { return value_; }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }

private:
    T value_{};
    CallResult result_ = CallResult::Ok;
};

}  // namespace pdfium_bridge
