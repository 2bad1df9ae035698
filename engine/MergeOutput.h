#pragma once
// The file a merge writes its document into. It is opened before any input is read, so that a folder that
// cannot take it fails the call before the user is asked for a password or waits on a large input; but a caller's
// existing file keeps its bytes until the save begins. A call that fails leaves neither a file it made nor a
// partial document behind.
#include <windows.h>

#include <cstdint>
#include <string>

#include "DeclaredHandle.h"

namespace engine {

class MergeOutput {
public:
    // Opens the file and stores its handle in OutputHandle (INVALID_HANDLE_VALUE when it cannot be had). In
    // append mode the file is the append's own temporary file: made anew, hidden, and left to the append to
    // remove.
    MergeOutput(const std::wstring& path, bool appendMode);
    MergeOutput(const MergeOutput&) = delete;
    MergeOutput& operator=(const MergeOutput&) = delete;
    ~MergeOutput();

    bool IsOpen() const noexcept { return static_cast<bool>(handle_); }
    // The Win32 code of a failed open, taken right after CreateFileW.
    uint32_t OpenError() const noexcept { return openError_; }

    // Empties the file for the save: 0, or the Win32 code of the failure.
    uint32_t BeginSave();
    // The document is saved; the file stays, whatever happens later.
    void Keep() noexcept { kept_ = true; }
    // Closes the file; unless it was kept, removes it when this call made it or began to write it. A binding
    // failure may leave here as the run-time error it is.
    void Close();

private:
    std::wstring path_;
    DeclaredHandle handle_;
    uint32_t openError_ = 0;
    bool removeOnFailure_ = false;
    bool ownedByCaller_ = false;
    bool kept_ = false;
};

}  // namespace engine
