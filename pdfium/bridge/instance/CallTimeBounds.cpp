#include "instance/CallTimeBounds.h"

#include <algorithm>

namespace pdfium_bridge {
namespace {

// Every call gets the floor: 20 times the slowest call that was handed no bytes or under 256 KiB (PDFium's
// initialisation, 64 ms in both builds) with room to spare, and still short enough that a small file that
// makes PDFium loop (a page that is its own /Parent) holds the caller for seconds.
constexpr uint64_t FloorMs = 4'000;

// Milliseconds per MiB on top of the floor: at least 20 times the slowest rate measured on legitimate files
// with bench/pdfium/call_times.py (the benchmark's sets, the twelve largest manuals on the machine alone and
// together, 130 to 250 copies of a newsletter; each set three times, the slowest call of each kind kept).
// Importing depends on pages and objects more than bytes: the densest file, a 6.2 MiB reference manual of
// 2,415 pages, set the import rate. The 32-bit build was measured under emulation, several times slower than
// the 64-bit one; its rates keep the same margin over what was measured there.
struct Rates {
    uint64_t load, pageCount, import, save, close;
};
#if defined(_WIN64)
// Worst measured: load 59 ms/MiB, page count 15, import 211 (1,315 ms for the manual), save 38 (4.9 s for a
// 230 MiB merge), close 24.
constexpr Rates MsPerMiB{1'200, 300, 4'500, 800, 500};
#else
// Worst measured: load 129 ms/MiB, page count 15, import 1,631 (10.2 s for the manual), save 243 (11.9 s for
// a 76 MiB merge of manuals), close 83.
constexpr Rates MsPerMiB{3'000, 300, 35'000, 5'000, 2'000};
#endif

uint64_t RateOf(PdfiumCall call) {
    switch (call) {
    case PdfiumCall::Load:
        return MsPerMiB.load;
    case PdfiumCall::PageCount:
        return MsPerMiB.pageCount;
    case PdfiumCall::Import:
        return MsPerMiB.import;
    case PdfiumCall::Save:
        return MsPerMiB.save;
    case PdfiumCall::Close:
        return MsPerMiB.close;
    case PdfiumCall::Start:
    case PdfiumCall::Create:
    case PdfiumCall::LastError:
        break;
    }
    return 0;
}

// Far beyond any real call, and short of INFINITE, which a wait would take for "never".
constexpr uint64_t LongestMs = 0x7FFF'FFFF;

}  // namespace

DWORD TimeBoundMs(PdfiumCall call, uint64_t bytes) {
    const uint64_t handed = std::min<uint64_t>(bytes, uint64_t{1} << 40);
    return static_cast<DWORD>(std::min(FloorMs + RateOf(call) * handed / (1u << 20), LongestMs));
}

}  // namespace pdfium_bridge
