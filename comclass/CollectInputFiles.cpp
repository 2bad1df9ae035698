#include "CollectInputFiles.h"

#include "FileExists.h"
#include "engine/ModuleState.h"

namespace comclass {

int32_t CollectInputFiles(const std::vector<std::wstring>& items) {
    int32_t taken = 0;
    for (const std::wstring& item : items) {
        if (item.empty() || !FileExists(item)) continue;
        // Resizing keeps what the table holds, so the first item taken cuts an earlier call's table to one
        // entry and each further item adds one at the end.
        if (!engine::FileTable) engine::FileTable.emplace();
        engine::FileTable->resize(static_cast<size_t>(taken) + 1);
        engine::InputFile& entry = (*engine::FileTable)[static_cast<size_t>(taken)];
        entry.FullPath = item;
        // Only a backslash separates: a path with forward slashes keeps its whole text as its name.
        const size_t lastBackslash = item.rfind(L'\\');
        entry.FileName = lastBackslash == std::wstring::npos ? item : item.substr(lastBackslash + 1);
        ++taken;
    }
    return taken;
}

}  // namespace comclass
