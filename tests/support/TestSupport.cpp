/*
 * Host and fixture helpers for tests that run under Wine. Paths are built from the test program's
 * folder: fixtures and scratch live beside it. RunHost starts Linux tools through a host shell and
 * gets results back through files, and PageTexts, QpdfCheck and ReadOnlyFile-style callers build
 * on it. UnixPath translates Windows paths for those tools. The remaining helpers convert text,
 * make deterministic bytes, find this process's windows and build small one-page PDFs.
 */
#include "TestSupport.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace testing_support {

namespace fs = std::filesystem;

fs::path ProgramFolder() {
    // 32768 wide characters is the longest path Windows allows, so the module name always fits. If
    // the call fails, length is 0 and the result is an empty path.
    std::wstring buffer(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return fs::path(buffer).parent_path();
}

fs::path Fixture(const std::wstring& name) { return ProgramFolder().parent_path() / L"fixtures" / name; }

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter{0};
    fs::path root = ProgramFolder().parent_path() / L"scratch";
    // Names look like "1234-1". Leftovers from an earlier run that had the same process id are
    // removed before the folder is created.
    path_ = root / (std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // The error_code overloads keep the destructor from throwing when the folder is already gone
    // or cannot be fully removed.
    std::error_code ignored;
    // Tests may leave read-only or hidden files behind on purpose; clear them so the folder can go.
    for (auto& entry : fs::recursive_directory_iterator(path_, ignored))
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(path_, ignored);
}

fs::path ScratchFolder::Copy(const std::wstring& fixture, const std::wstring& as) const {
    // An empty as keeps the fixture's own name. FALSE below lets the copy overwrite an existing
    // target.
    fs::path target = path_ / (as.empty() ? fixture : as);
    // CopyFileW rather than std::filesystem: libstdc++'s overwrite check fails under Wine ("File exists").
    if (!CopyFileW(Fixture(fixture).c_str(), target.c_str(), FALSE))
        throw std::runtime_error("cannot copy fixture " + Narrow(fixture));
    return target;
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    // The first call only measures the output. An empty input returns early above, because a
    // zero-length conversion reports failure with 0.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n);
    return result;
}

std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed;
    for (char& byte : bytes) {
        // The state is shifted and xored three times, and each byte takes its top 8 bits, so the
        // same seed always yields the same bytes. A seed of 0 stays 0 and gives all-zero bytes.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n, nullptr, nullptr);
    return result;
}

std::string UnixPath(const fs::path& path) {
    // Wine's own export; absent on Windows, where these tests do not run.
    using UnixNameFn = char*(__cdecl*)(const wchar_t*);
    auto function = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!function) throw std::runtime_error("not running under Wine");
    // fs::absolute resolves a relative path against the current directory first. The returned
    // buffer is released below with HeapFree on the process heap.
    char* unix = function(fs::absolute(path).c_str());
    if (!unix) throw std::runtime_error("no Unix name for " + Narrow(path.wstring()));
    std::string result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

namespace {
// Single quotes for the host shell: nothing inside them is interpreted.
std::string ShellQuote(const std::string& argument) {
    std::string quoted = "'";
    // Each embedded quote becomes '\'' (end quote, escaped quote, reopen), so "it's" becomes
    // 'it'\''s'.
    for (char c : argument) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadWholeFile(const fs::path& path) {
    std::string content;
    // A file that cannot be opened gives an empty string. Reading stops at the first read that
    // fails or returns 0 bytes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) content.append(buffer, got);
    CloseHandle(file);
    return content;
}
}  // namespace

// Wine starts a Linux program from CreateProcessW but gives back no handle that can be waited on and passes
// it none of our pipes. So the program runs under a host shell that writes its output and, last, its exit
// code into files, and we wait for the exit-code file to appear.
HostResult RunHost(const std::vector<std::string>& argv) {
    static std::atomic<int> counter{0};
    fs::path folder = ProgramFolder().parent_path() / L"scratch" /
                      (L"host-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
    fs::create_directories(folder);
    // Only standard output is redirected to out, so HostResult.output does not hold the tool's
    // error text.
    std::string out = UnixPath(folder / L"out"), code = UnixPath(folder / L"code");
    std::string command;
    for (const auto& argument : argv) command += ShellQuote(argument) + " ";
    command += '>';  // a separate append: GCC 12 mistakes "literal" + temporary for an overlapping copy
    // The exit code is written to code.tmp and then renamed, so code only appears once it is
    // complete and the poll below never reads a half-written number.
    command += ShellQuote(out) + "; echo $? >" + ShellQuote(code + ".tmp") + "; mv " +
               ShellQuote(code + ".tmp") + " " + ShellQuote(code);
    std::wstring commandLine = L"/bin/sh -c \"" + Widen(command) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        throw std::runtime_error("cannot start " + argv.front());
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);

    // The process waits up to 120000 ms, which is two minutes. On timeout it throws and leaves the
    // host folder behind.
    const ULONGLONG deadline = GetTickCount64() + 120000;
    while (!fs::exists(folder / L"code")) {
        if (GetTickCount64() > deadline) throw std::runtime_error("host program did not finish: " + argv.front());
        Sleep(5);
    }
    HostResult result;
    // std::stoi reads "0\n" as 0 and throws if the file is empty.
    result.exitCode = std::stoi(ReadWholeFile(folder / L"code"));
    result.output = ReadWholeFile(folder / L"out");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return result;
}

std::vector<std::string> PageTexts(const fs::path& pdf) {
    // "-" sends pdftotext's text to standard output, which RunHost collects.
    HostResult run = RunHost({"/usr/bin/pdftotext", UnixPath(pdf), "-"});
    if (run.exitCode != 0) throw std::runtime_error("pdftotext failed on " + Narrow(pdf.wstring()));
    std::vector<std::string> pages;
    std::string current;
    auto trimmed = [](std::string text) {
        const char* blanks = " \t\r\n";
        text.erase(0, text.find_first_not_of(blanks));
        // For an all-blank page both find calls return npos, and the two erases leave an empty
        // string.
        text.erase(text.find_last_not_of(blanks) + 1);
        return text;
    };
    for (char c : run.output) {
        // A page is completed at each form feed, so text after the last form feed is not returned
        // as a page.
        if (c == '\f') {
            pages.push_back(trimmed(current));
            current.clear();
        } else {
            current += c;
        }
    }
    return pages;
}

bool QpdfCheck(const fs::path& pdf) { return RunHost({"/usr/bin/qpdf", "--check", UnixPath(pdf)}).exitCode == 0; }

// Only top-level windows are enumerated, and only those of this process. A null class or caption
// matches any value, and the first match ends the search. Names longer than the 512-character
// buffer are truncated, so they cannot match.
HWND FindOwnWindow(const wchar_t* windowClass, const wchar_t* caption) {
    struct Search {
        const wchar_t* windowClass;
        const wchar_t* caption;
        HWND found;
    } search{windowClass, caption, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) WINAPI -> BOOL {
            auto& s = *reinterpret_cast<Search*>(parameter);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process != GetCurrentProcessId()) return TRUE;
            wchar_t text[512];
            if (s.windowClass && (!GetClassNameW(window, text, 512) || std::wstring(text) != s.windowClass)) return TRUE;
            if (s.caption && (GetWindowTextW(window, text, 512), std::wstring(text) != s.caption)) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring SystemText(uint32_t code) {
    wchar_t buffer[1024];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer,
                             1024, nullptr);
    // An unknown code makes FormatMessageW return 0, which gives an empty string.
    return std::wstring(buffer, n);
}

std::string PaddedPagePdf(const std::string& label, size_t padding) {
    // With label "A" the content stream is 33 characters long. With padding 100, /Length is
    // written as 133 and 100 spaces follow the text.
    const std::string text = "BT /F1 96 Tf 150 420 Td (" + label + ") Tj ET";
    std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                      "/Resources << /Font << /F1 5 0 R >> >> >>\nendobj\n"
                      "4 0 obj\n<< /Length " + std::to_string(text.size() + padding) + " >>\nstream\n" + text;
    pdf.append(padding, ' ');
    pdf += "\nendstream\nendobj\n5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"
           "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return pdf;
}

}  // namespace testing_support
