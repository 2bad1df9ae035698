#pragma once

namespace engine {

// Initialises PDFium once per process and logs that it did; later calls do nothing.
void InitPdfium();

}  // namespace engine
