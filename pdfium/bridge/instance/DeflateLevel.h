// The zlib level of each stream PDFium compresses on save. Data that hardly compresses (encrypted font
// programs, raw photographs, anything compressed by other means) takes a deflating pass as long as text does
// and shrinks by a few percent at most, so it is stored instead: level 0, still a valid Flate stream, which
// readers decode like any other. Everything else keeps the level PDFium asked for.
#pragma once

#include <cstdint>

// Called by the module's zlib as it starts compressing `size` bytes at `data` with the level `asked`: the level
// to use. `module` is the module instance.
extern "C" uint32_t pdfium_bridge_deflate_level(void* module, uint32_t data, uint32_t size, uint32_t asked);
