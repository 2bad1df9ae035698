#pragma once
// What many tests need: the sample PDFs, scratch folders, and checks of PDF files by host tools (Wine starts
// Linux programs directly, so qpdf and pdftotext look at our output from outside the code under test).
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The folder of the test program itself.
std::filesystem::path ProgramFolder();
// A sample PDF made by tests/fixtures/make_fixtures.py (a3.pdf: pages "A1".."A3", b2.pdf, c1.pdf, d4.pdf,
// b2_aes256.pdf and c1_rc4.pdf with user password "secret", d4_other.pdf with "other", nopages.pdf,
// notpdf.pdf, zero.pdf).
std::filesystem::path Fixture(const std::wstring& name);

// A fresh, empty folder for one test, removed with its content when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::wstring& name) const { return path_ / name; }
    // Copies a fixture into the folder, under its own name or a new one.
    std::filesystem::path Copy(const std::wstring& fixture, const std::wstring& as = {}) const;

private:
    std::filesystem::path path_;
};

// A one-page PDF that shows `label`, its content stream padded with `padding` blanks: a readable document of
// any size. PDFium copies the stream into a document the page is merged into.
std::string PaddedPagePdf(const std::string& label, size_t padding);

// Sets an environment variable of this process for a scope and removes it again: how the tests lower the PDFium
// library's limits (PDFIUM_BRIDGE_CALL_BOUND_MS, PDFIUM_BRIDGE_MEMORY_LIMIT_MB), which it reads at each use.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnvironmentVariable() { SetEnvironmentVariableW(name_, nullptr); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const wchar_t* name_;
};

// The Linux path of a Windows path, for host tools.
std::string UnixPath(const std::filesystem::path& path);

struct HostResult {
    int exitCode = -1;
    std::string output;  // standard output only
};
// Runs a Linux program (an absolute path such as /usr/bin/qpdf) with arguments, capturing its output.
HostResult RunHost(const std::vector<std::string>& argv);

// The text of each page as pdftotext reads it, trimmed: {"A1", "A2", "A3"} for a3.pdf.
std::vector<std::string> PageTexts(const std::filesystem::path& pdf);
// qpdf --check passes.
bool QpdfCheck(const std::filesystem::path& pdf);

// A top-level window of this process with that class and caption (either may be null for "any"). Tests run
// side by side on one display, so a watcher must never pick up another test program's dialog.
HWND FindOwnWindow(const wchar_t* windowClass, const wchar_t* caption);

// The system's message for a code, as FormatMessageW gives it here (Wine's texts differ from Windows').
std::wstring SystemText(uint32_t code);

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

// Bytes no compressor can shrink, the same for the same seed.
std::string Noise(size_t size, uint32_t seed);

}  // namespace testing_support
