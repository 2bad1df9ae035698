// Whether data is worth deflating, judged without deflating it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdfium_bridge {

// True when a quick look finds that deflating would save little: the bytes are spread almost evenly over
// their 256 values, and few of the 4-byte sequences looked at repeat an earlier one.
bool LooksIncompressible(const uint8_t* data, size_t size);

}  // namespace pdfium_bridge
