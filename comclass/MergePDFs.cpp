/*
 * Turns the caller's list of PDF paths into a merge. MergePDFs first selects prompt texts for the
 * user's language and resets the log. It then rewrites the caller's BSTR in place so that every
 * separator is a comma, and splits the list. CollectInputFiles keeps the inputs, and either
 * AppendPdfs or MergePdfFiles runs on engine::FileTable. The password is stored in
 * engine::CurrentPassword before collection, where engine code can read it.
 */
#include "MergePDFs.h"

#include <string>
#include <string_view>
#include <vector>

#include "CollectInputFiles.h"
#include "engine/AppendPdfs.h"
#include "engine/CallLog.h"
#include "engine/MergePdfFiles.h"
#include "engine/ModuleState.h"
#include "engine/PromptTexts.h"
#include "runtime/Bstr.h"

namespace comclass {

namespace {

constexpr wchar_t TooFewInputs[] = L"Invalid command: Could not find two or more input files.";

// SysStringLen of a null BSTR is 0, so a null BSTR reads as an empty view.
std::wstring_view TextOf(BSTR text) { return {text ? text : L"", SysStringLen(text)}; }

// Replaces every `from` by `to` and stores the result in the caller's string at once, freeing what it held.
void ReplaceInCallerString(BSTR& target, wchar_t from, wchar_t to) {
    std::wstring text(TextOf(target));
    for (wchar_t& c : text)
        if (c == from) c = to;
    // The new string is built before the old one is freed, so target never points at freed memory.
    BSTR replaced = runtime::Bstr(text).Detach();
    SysFreeString(target);
    target = replaced;
}

// Keeps empty items: "a,,b" gives "a", "" and "b", and "a," gives "a" and "". Whatever judges the
// files has to cope with empty names.
std::vector<std::wstring> SplitAtCommas(std::wstring_view list) {
    std::vector<std::wstring> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(L',', start);
        items.emplace_back(list.substr(start, comma == std::wstring_view::npos ? std::wstring_view::npos : comma - start));
        if (comma == std::wstring_view::npos) return items;
        start = comma + 1;
    }
}

}  // namespace

bool MergePDFs(BSTR& csPdfFileNames, const BSTR* outputPdf, const BSTR* password) {
    engine::SetPromptLanguage(engine::GetUserLcid());
    engine::ResetLog();

    ReplaceInCallerString(csPdfFileNames, L';', L',');
    ReplaceInCallerString(csPdfFileNames, L'|', L',');
    const std::wstring_view list = TextOf(csPdfFileNames);
    // A list without a comma has at most one name, so it fails before any file is looked at.
    if (list.find(L',') == std::wstring_view::npos) {
        engine::LogMessage(TooFewInputs);
        return false;
    }

    engine::CurrentPassword = runtime::Bstr::CopyOf(password ? *password : nullptr);
    const std::wstring outputPath(TextOf(outputPdf ? *outputPdf : nullptr));

    // Checked again after collection: with "a.pdf,missing.pdf", one input may remain, and a result
    // of 1 or less fails with the same message.
    if (CollectInputFiles(SplitAtCommas(list)) <= 1) {
        engine::LogMessage(TooFewInputs);
        return false;
    }

    // Only an exit code of 0 counts as success, whichever engine call ran.
    const int32_t code = outputPath.empty() ? engine::AppendPdfs(*engine::FileTable)
                                            : engine::MergePdfFiles(outputPath, *engine::FileTable, false);
    return code == 0;
}

}  // namespace comclass
