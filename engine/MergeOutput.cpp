#include "MergeOutput.h"

#include "ExternalDeclarations.h"
#include "ModuleState.h"
#include "runtime/LastDllError.h"

namespace engine {

MergeOutput::MergeOutput(const std::wstring& path, bool appendMode) : path_(path), ownedByCaller_(appendMode) {
    // The temporary file is the append's own and empty, so it may be made anew at once, hidden. A caller's file
    // is only opened here: its bytes go when the save begins.
    const DWORD disposition = appendMode ? CREATE_ALWAYS : OPEN_ALWAYS;
    const DWORD flags = FILE_FLAG_WRITE_THROUGH | (appendMode ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL);
    OutputHandle = declared::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                         disposition, flags, nullptr);
    const uint32_t lastError = runtime::LastDllError();
    if (OutputHandle == INVALID_HANDLE_VALUE) {
        openError_ = lastError;
        return;
    }
    handle_.Reset(OutputHandle);
    removeOnFailure_ = !ownedByCaller_ && lastError != ERROR_ALREADY_EXISTS;
}

MergeOutput::~MergeOutput() {
    try {
        Close();
    } catch (...) {
    }
}

uint32_t MergeOutput::BeginSave() {
    // Nothing has been written yet, so the file position is its start.
    removeOnFailure_ = !ownedByCaller_;
    if (declared::SetEndOfFile(handle_.Get())) return 0;
    const uint32_t code = runtime::LastDllError();
    return code ? code : ERROR_WRITE_FAULT;
}

void MergeOutput::Close() {
    // The owner is empty before CloseHandle runs, so a close whose binding fails is not tried again, and the
    // file is not removed behind a handle that may still be open.
    if (!handle_) return;
    handle_.Reset();
    if (!kept_ && removeOnFailure_) declared::DeleteFileW(path_.c_str());
}

}  // namespace engine
