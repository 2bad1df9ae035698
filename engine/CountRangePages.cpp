#include "CountRangePages.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "CallLog.h"
#include "runtime/Bstr.h"
#include "runtime/CheckedArithmetic.h"
#include "runtime/LastDllError.h"
#include "runtime/RuntimeError.h"

namespace engine {

namespace {

// Page numbers are read the way the French (France) locale reads an integer, whatever the user's locale: a range
// must count the same on every machine, and the messages print their numbers in the same fixed locale, so a count
// and the line that reports it agree.
constexpr LCID PageNumberLocale = 0x040C;

int32_t PageNumber(std::wstring_view text) {
    runtime::Bstr bstr(text);
    LONG value = 0;
    HRESULT hr = VarI4FromStr(bstr.Get(), PageNumberLocale, 0, &value);
    if (FAILED(hr)) throw runtime::RuntimeError::FromHResult(hr);
    return value;
}

int32_t CountItem(std::wstring item) {
    std::erase(item, L' ');
    const size_t dash = item.find(L'-');
    // An item without a dash is one page, whatever it holds; an empty one too.
    if (dash == std::wstring::npos) return 1;
    const int32_t last = PageNumber(std::wstring_view(item).substr(dash + 1));
    const int32_t first = PageNumber(std::wstring_view(item).substr(0, dash));
    // Neither the order of the ends nor their sign is checked: 5-3 counts -1.
    return runtime::CheckedAdd(runtime::CheckedSubtract(last, first), 1);
}

}  // namespace

int32_t CountRangePages(const std::wstring& range) {
    try {
        int32_t count = 0;
        if (range.empty()) return 0;  // no items at all, not one empty item
        size_t start = 0;
        for (;;) {
            const size_t comma = range.find(L',', start);
            count = runtime::CheckedAdd(count, CountItem(range.substr(start, comma - start)));
            if (comma == std::wstring::npos) break;
            start = comma + 1;
        }
        return count;
    } catch (const runtime::RuntimeError&) {
    } catch (const std::bad_alloc&) {
        // Trapping an error clears the thread's error state, the last-DLL-error value with it.
        runtime::SetLastDllError(0);
    }
    // Whatever had been counted is dropped: the caller goes on with 0.
    LogMessage(L"Error processing range \"" + range + L"\"");
    return 0;
}

}  // namespace engine
