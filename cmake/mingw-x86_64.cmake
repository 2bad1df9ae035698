# The test twin: the same sources for 64-bit Windows, run under 64-bit Wine.
set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(FASCILER_ARCH x64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
