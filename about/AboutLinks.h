#pragma once
// The three web pages the About box opens; these are the only places the addresses are written.
namespace about {

inline constexpr wchar_t MakerSiteAddress[] = L"https://www.tevra-software.example/";
inline constexpr wchar_t PdfiumBinariesAddress[] = L"https://pdfium-builds.example.org/releases/";
inline constexpr wchar_t SourceProjectAddress[] = L"https://code.example.org/open-pdf-tools/pdf-merge";

}  // namespace about
