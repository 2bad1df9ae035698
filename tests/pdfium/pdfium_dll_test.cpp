// pdfium_x86.dll through its eight exports, as the merge uses it: documents from memory, pages imported
// into a new document, the result written block by block through the caller's write record.
#include <gtest/gtest.h>
#include <windows.h>

#include <psapi.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "PdfiumLibrary.h"
#include "tests/support/TestSupport.h"

using namespace pdfium_tests;
using testing_support::Fixture;
using testing_support::PageTexts;
using testing_support::QpdfCheck;
using testing_support::RunHost;
using testing_support::UnixPath;
using testing_support::ScratchFolder;

namespace {

std::string ReadFixture(const wchar_t* name) {
    std::ifstream in(Fixture(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A PDF file of the given object bodies, numbered from 1 with object 1 the catalog.
std::string PdfFile(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A page whose resources lead into a chain of `length` indirect objects, each naming the next: copying the
// page follows the whole chain.
std::string ReferenceChainPdf(int length) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Chain 4 0 R >> >>",
    };
    for (int i = 0; i < length; ++i) {
        const int next = static_cast<int>(objects.size()) + 2;
        objects.push_back(i + 1 < length ? "<< /Next " + std::to_string(next) + " 0 R >>" : "<< >>");
    }
    return PdfFile(objects);
}

// One page whose content stream takes about `size` bytes in the file. The stream has a filter, so the
// library copies it as it is on save instead of compressing it.
std::string LargePagePdf(size_t size) {
    std::string hex;
    hex.reserve(size + 1);
    while (hex.size() < size) {
        hex += "2520706164646564206C696E650A";  // "% padded line\n", a comment of the content stream
    }
    hex += ">";
    return PdfFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(hex.size()) + " /Filter /ASCIIHexDecode >>\nstream\n" + hex +
            "\nendstream",
    });
}

// One page that draws an image, its content stream and the image's samples both without a filter: the library
// compresses both on save.
std::string PlainStreamsPdf(const std::string& content, const std::string& samples, int side) {
    const std::string size = std::to_string(side);
    return PdfFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + size + " /Height " + size +
            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " + std::to_string(samples.size()) +
            " >>\nstream\n" + samples + "\nendstream",
    });
}

class PdfiumDll : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pdfium.Loaded()) << "pdfium_x86.dll is not beside the test program";
        pdfium.InitLibrary();
    }

    FPDF_DOCUMENT Load(const std::string& bytes, const char* password = nullptr) {
        return pdfium.LoadMemDocument(bytes.data(), static_cast<int>(bytes.size()), password);
    }

    // Saves the document through a MemoryWriter into a file of the scratch folder.
    std::filesystem::path Save(FPDF_DOCUMENT document, const std::wstring& name) {
        MemoryWriter writer;
        EXPECT_NE(pdfium.SaveAsCopy(document, &writer, FPDF_NO_INCREMENTAL), 0);
        const auto path = scratch / name;
        std::ofstream(path, std::ios::binary) << writer.bytes;
        return path;
    }

    PdfiumLibrary pdfium;
    ScratchFolder scratch;
};

TEST_F(PdfiumDll, ExportsEveryFunctionByName) {
    EXPECT_NE(pdfium.InitLibrary, nullptr);
    EXPECT_NE(pdfium.CreateNewDocument, nullptr);
    EXPECT_NE(pdfium.LoadMemDocument, nullptr);
    EXPECT_NE(pdfium.GetPageCount, nullptr);
    EXPECT_NE(pdfium.ImportPages, nullptr);
    EXPECT_NE(pdfium.GetLastError, nullptr);
    EXPECT_NE(pdfium.SaveAsCopy, nullptr);
    EXPECT_NE(pdfium.CloseDocument, nullptr);
}

TEST_F(PdfiumDll, MergesTwoDocumentsInOrderThroughTheWriteCallback) {
    const std::string a3 = ReadFixture(L"a3.pdf");
    const std::string b2 = ReadFixture(L"b2.pdf");
    Document first(pdfium, Load(a3));
    Document second(pdfium, Load(b2));
    Document merged(pdfium, pdfium.CreateNewDocument());
    ASSERT_TRUE(first && second && merged);
    EXPECT_EQ(pdfium.GetPageCount(first.get()), 3);
    EXPECT_EQ(pdfium.GetPageCount(second.get()), 2);
    EXPECT_EQ(pdfium.GetPageCount(merged.get()), 0);

    ASSERT_NE(pdfium.ImportPages(merged.get(), first.get(), nullptr, 0), 0);
    ASSERT_NE(pdfium.ImportPages(merged.get(), second.get(), nullptr, pdfium.GetPageCount(merged.get())), 0);
    EXPECT_EQ(pdfium.GetPageCount(merged.get()), 5);

    const auto output = Save(merged.get(), L"merged.pdf");
    EXPECT_TRUE(QpdfCheck(output));
    EXPECT_EQ(PageTexts(output), (std::vector<std::string>{"A1", "A2", "A3", "B1", "B2"}));
}

TEST_F(PdfiumDll, SamplesThatWouldHardlyShrinkAreStoredAndEveryStreamDecodesAsItWas) {
    std::string content;
    for (int line = 0; content.size() < 20000; ++line) {
        content += "BT /F1 11 Tf 72 " + std::to_string(720 - line % 60 * 12) + " Td (Line " + std::to_string(line) +
                   ") Tj ET\n";
    }
    constexpr int Side = 64;
    const std::string samples = testing_support::Noise(Side * Side * 3, 2463534242u);
    Document source(pdfium, Load(PlainStreamsPdf(content, samples, Side)));
    Document merged(pdfium, pdfium.CreateNewDocument());
    ASSERT_TRUE(source && merged);
    ASSERT_NE(pdfium.ImportPages(merged.get(), source.get(), nullptr, 0), 0);
    const auto output = Save(merged.get(), L"plain-streams.pdf");
    ASSERT_TRUE(QpdfCheck(output));

    // The save numbers objects anew; qpdf names the page's content stream and image.
    const std::string pages = RunHost({"/usr/bin/qpdf", "--show-pages", "--with-images", UnixPath(output)}).output;
    std::smatch image, contents;
    ASSERT_TRUE(std::regex_search(pages, image, std::regex(R"(/Im1: (\d+) 0 R)"))) << pages;
    ASSERT_TRUE(std::regex_search(pages, contents, std::regex(R"(content:\s+(\d+) 0 R)"))) << pages;
    const auto stream = [&](const std::string& number, const char* data) {
        return RunHost({"/usr/bin/qpdf", "--show-object=" + number, data, UnixPath(output)}).output;
    };
    EXPECT_EQ(stream(contents[1], "--filtered-stream-data"), content);
    EXPECT_EQ(stream(image[1], "--filtered-stream-data"), samples);
    // Both are Flate streams; the second byte of the header tells the level: stored (0x01) for the samples,
    // deflated for the text, which shrinks to a fraction.
    const std::string rawSamples = stream(image[1], "--raw-stream-data");
    const std::string rawContent = stream(contents[1], "--raw-stream-data");
    ASSERT_GE(rawSamples.size(), 2u);
    ASSERT_GE(rawContent.size(), 2u);
    EXPECT_EQ(rawSamples.substr(0, 2), std::string("\x78\x01"));
    EXPECT_NE(rawContent.substr(0, 2), std::string("\x78\x01"));
    EXPECT_LT(rawContent.size(), content.size() / 4);
}

TEST_F(PdfiumDll, InsertIndexPlacesPagesBeforeExistingOnes) {
    Document a(pdfium, Load(ReadFixture(L"a3.pdf")));
    Document c(pdfium, Load(ReadFixture(L"c1.pdf")));
    Document merged(pdfium, pdfium.CreateNewDocument());
    ASSERT_NE(pdfium.ImportPages(merged.get(), a.get(), nullptr, 0), 0);
    ASSERT_NE(pdfium.ImportPages(merged.get(), c.get(), nullptr, 1), 0);
    EXPECT_EQ(PageTexts(Save(merged.get(), L"inserted.pdf")), (std::vector<std::string>{"A1", "C1", "A2", "A3"}));
}

struct OpenCase {
    const wchar_t* fixture;
    const char* password;
    int pages;                // expected page count when it opens, -1 when it must not open
    unsigned long error;      // FPDF_GetLastError after a failed open
};

TEST_F(PdfiumDll, OpensProtectedAndBrokenInputsAsPdfiumDoes) {
    const OpenCase cases[] = {
        {L"b2_aes256.pdf", "secret", 2, 0},
        {L"b2_aes256.pdf", "boss", 2, 0},
        {L"b2_aes256.pdf", "wrong", -1, FPDF_ERR_PASSWORD},
        {L"b2_aes256.pdf", nullptr, -1, FPDF_ERR_PASSWORD},
        {L"b2_aes256.pdf", "", -1, FPDF_ERR_PASSWORD},
        {L"c1_rc4.pdf", "secret", 1, 0},
        {L"c1_rc4.pdf", "boss", 1, 0},
        {L"c1_rc4.pdf", "wrong", -1, FPDF_ERR_PASSWORD},
        {L"c1_rc4.pdf", nullptr, -1, FPDF_ERR_PASSWORD},
        {L"notpdf.pdf", nullptr, -1, FPDF_ERR_FORMAT},
        {L"zero.pdf", nullptr, -1, FPDF_ERR_FORMAT},
        {L"nopages.pdf", nullptr, 0, 0},
        {L"a3.pdf", "ignored", 3, 0},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(testing_support::Narrow(c.fixture) + " with password " + (c.password ? c.password : "(none)"));
        Document document(pdfium, Load(ReadFixture(c.fixture), c.password));
        if (c.pages < 0) {
            EXPECT_FALSE(document);
            EXPECT_EQ(pdfium.GetLastError(), c.error);
        } else {
            ASSERT_TRUE(document);
            EXPECT_EQ(pdfium.GetPageCount(document.get()), c.pages);
        }
    }
}

TEST_F(PdfiumDll, DecryptedPagesArePlainInTheMergedOutput) {
    Document protectedDoc(pdfium, Load(ReadFixture(L"b2_aes256.pdf"), "secret"));
    Document merged(pdfium, pdfium.CreateNewDocument());
    ASSERT_TRUE(protectedDoc);
    ASSERT_NE(pdfium.ImportPages(merged.get(), protectedDoc.get(), nullptr, 0), 0);
    const auto output = Save(merged.get(), L"decrypted.pdf");
    EXPECT_TRUE(QpdfCheck(output));
    EXPECT_EQ(PageTexts(output), (std::vector<std::string>{"B1", "B2"}));
}

TEST_F(PdfiumDll, ImportsPageRangesInTheOrderGiven) {
    struct RangeCase {
        const char* range;
        std::vector<std::string> pages;  // empty: the import must fail
    };
    const RangeCase cases[] = {
        {"1,3", {"D1", "D3"}},
        {"4,2-3", {"D4", "D2", "D3"}},
        {"2-4", {"D2", "D3", "D4"}},
        {"0", {}},
        {"9", {}},
        {"abc", {}},
        {"3-1", {}},
    };
    const std::string d4 = ReadFixture(L"d4.pdf");
    Document source(pdfium, Load(d4));
    ASSERT_TRUE(source);
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string("range ") + c.range);
        Document merged(pdfium, pdfium.CreateNewDocument());
        const FPDF_BOOL imported = pdfium.ImportPages(merged.get(), source.get(), c.range, 0);
        if (c.pages.empty()) {
            EXPECT_EQ(imported, 0);
            EXPECT_EQ(pdfium.GetPageCount(merged.get()), 0);
            continue;
        }
        ASSERT_NE(imported, 0);
        EXPECT_EQ(PageTexts(Save(merged.get(), L"range.pdf")), c.pages);
    }
}

TEST_F(PdfiumDll, TheSaveArrivesInBlocksOfOneMebibyteAndOnlyTheLastIsShorter) {
    Document source(pdfium, Load(LargePagePdf(2500000)));
    ASSERT_TRUE(source);
    Document merged(pdfium, pdfium.CreateNewDocument());
    ASSERT_NE(pdfium.ImportPages(merged.get(), source.get(), nullptr, 0), 0);
    MemoryWriter writer;
    ASSERT_NE(pdfium.SaveAsCopy(merged.get(), &writer, FPDF_NO_INCREMENTAL), 0);
    ASSERT_EQ(writer.blocks, 3) << "a save of " << writer.bytes.size() << " bytes";
    EXPECT_EQ(writer.sizes[0], 1u << 20);
    EXPECT_EQ(writer.sizes[1], 1u << 20);
    EXPECT_EQ(writer.sizes[2], writer.bytes.size() - (2u << 20));
    const auto path = scratch / L"large.pdf";
    std::ofstream(path, std::ios::binary) << writer.bytes;
    EXPECT_TRUE(QpdfCheck(path));
}

TEST_F(PdfiumDll, AFailingWriteCallbackFailsTheSaveAndTheNextSaveWorks) {
    Document source(pdfium, Load(LargePagePdf(2500000)));
    Document merged(pdfium, pdfium.CreateNewDocument());
    ASSERT_NE(pdfium.ImportPages(merged.get(), source.get(), nullptr, 0), 0);
    MemoryWriter probe;
    ASSERT_NE(pdfium.SaveAsCopy(merged.get(), &probe, FPDF_NO_INCREMENTAL), 0);
    ASSERT_EQ(probe.blocks, 3);

    // A refused block fails the save and nothing is written after it. The last, short block goes out once
    // PDFium has finished, as PDFium writes its own last block only after the save succeeded: refusing it
    // leaves the result a success, and the caller learns of it from its own callback (the merge does, and
    // fails).
    const struct {
        int refused;
        FPDF_BOOL saved;
    } cases[] = {{1, 0}, {2, 0}, {3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.refused) + " refused");
        MemoryWriter failing;
        failing.refuseBlock = c.refused;
        EXPECT_EQ(pdfium.SaveAsCopy(merged.get(), &failing, FPDF_NO_INCREMENTAL) != 0, c.saved != 0);
        EXPECT_EQ(failing.blocks, c.refused);
        EXPECT_EQ(failing.bytes, probe.bytes.substr(0, failing.bytes.size()));
    }

    MemoryWriter again;
    ASSERT_NE(pdfium.SaveAsCopy(merged.get(), &again, FPDF_NO_INCREMENTAL), 0);
    EXPECT_EQ(again.bytes, probe.bytes);
}

// A write callback that calls back into the library while the save runs.
struct ReenteringWriter : FPDF_FILEWRITE {
    const PdfiumLibrary* pdfium;
    FPDF_DOCUMENT document;
    int pagesSeenInside = -1;
};

int __cdecl CountPagesWhileWriting(FPDF_FILEWRITE* self, const void*, unsigned long) {
    auto* writer = static_cast<ReenteringWriter*>(self);
    writer->pagesSeenInside = writer->pdfium->GetPageCount(writer->document);
    writer->pdfium->CloseDocument(writer->document);
    return 1;
}

TEST_F(PdfiumDll, ACallFromInsideTheWriteCallbackIsRefusedWithoutDeadlock) {
    Document source(pdfium, Load(ReadFixture(L"a3.pdf")));
    Document merged(pdfium, pdfium.CreateNewDocument());
    ASSERT_NE(pdfium.ImportPages(merged.get(), source.get(), nullptr, 0), 0);
    ReenteringWriter writer{{1, &CountPagesWhileWriting}, &pdfium, merged.get()};
    EXPECT_NE(pdfium.SaveAsCopy(merged.get(), &writer, FPDF_NO_INCREMENTAL), 0);
    EXPECT_EQ(writer.pagesSeenInside, 0);
    EXPECT_EQ(pdfium.GetPageCount(merged.get()), 3) << "the close from inside the callback was ignored";
}

TEST_F(PdfiumDll, SaveRejectsAMissingWriteRecord) {
    Document merged(pdfium, pdfium.CreateNewDocument());
    EXPECT_EQ(pdfium.SaveAsCopy(merged.get(), nullptr, FPDF_NO_INCREMENTAL), 0);
    FPDF_FILEWRITE noCallback{1, nullptr};
    EXPECT_EQ(pdfium.SaveAsCopy(merged.get(), &noCallback, FPDF_NO_INCREMENTAL), 0);
}

TEST_F(PdfiumDll, UnknownAndClosedHandlesAreRefused) {
    int notADocument = 0;
    const auto bogus = reinterpret_cast<FPDF_DOCUMENT>(&notADocument);
    EXPECT_EQ(pdfium.GetPageCount(bogus), 0);
    EXPECT_EQ(pdfium.GetPageCount(nullptr), 0);
    pdfium.CloseDocument(bogus);
    pdfium.CloseDocument(nullptr);

    const FPDF_DOCUMENT closed = Load(ReadFixture(L"a3.pdf"));
    ASSERT_NE(closed, nullptr);
    pdfium.CloseDocument(closed);
    EXPECT_EQ(pdfium.GetPageCount(closed), 0);
    Document merged(pdfium, pdfium.CreateNewDocument());
    EXPECT_EQ(pdfium.ImportPages(merged.get(), closed, nullptr, 0), 0);
    pdfium.CloseDocument(closed);  // a second close is ignored
}

// A chain of 200,000 references is deeper than any stack the library gives the module: the import traps.
TEST_F(PdfiumDll, ATrapCostsOnlyTheDocumentItWasReading) {
    Document before(pdfium, Load(ReadFixture(L"a3.pdf")));
    Document target(pdfium, pdfium.CreateNewDocument());
    {
        Document b2(pdfium, Load(ReadFixture(L"b2.pdf")));
        ASSERT_TRUE(before && target && b2);
        ASSERT_NE(pdfium.ImportPages(target.get(), b2.get(), nullptr, 0), 0);
    }

    const std::string hostile = ReferenceChainPdf(200000);
    Document deep(pdfium, Load(hostile));
    ASSERT_TRUE(deep);
    EXPECT_EQ(pdfium.ImportPages(target.get(), deep.get(), nullptr, 2), 0);
    EXPECT_EQ(pdfium.GetLastError(), FPDF_ERR_FORMAT);

    // The document it read is dead; the others were made again in a new instance and keep their pages.
    EXPECT_EQ(pdfium.GetPageCount(deep.get()), 0);
    EXPECT_EQ(pdfium.GetPageCount(before.get()), 3);
    EXPECT_EQ(pdfium.GetPageCount(target.get()), 2);
    ASSERT_NE(pdfium.ImportPages(target.get(), before.get(), "2", 2), 0);
    Document after(pdfium, Load(ReadFixture(L"c1.pdf")));
    ASSERT_NE(pdfium.ImportPages(target.get(), after.get(), nullptr, 0), 0);
    EXPECT_EQ(PageTexts(Save(target.get(), L"recovered.pdf")), (std::vector<std::string>{"C1", "B1", "B2", "A2"}));
}

// Inputs larger than a small copy are kept outside the address space, and come back from there.
TEST_F(PdfiumDll, ALargeInputMergedBeforeATrapIsMadeAgainInFull) {
    // One page showing "L1", its content stream padded with 3 MB of blanks.
    const std::string large = testing_support::PaddedPagePdf("L1", 3u << 20);
    Document target(pdfium, pdfium.CreateNewDocument());
    for (const std::string& bytes : {large, ReadFixture(L"b2.pdf")}) {
        std::string copy = bytes;  // freed once the source is closed, as a caller may
        Document source(pdfium, Load(copy));
        ASSERT_NE(pdfium.ImportPages(target.get(), source.get(), nullptr, pdfium.GetPageCount(target.get())), 0);
    }
    Document deep(pdfium, Load(ReferenceChainPdf(200000)));
    ASSERT_EQ(pdfium.ImportPages(target.get(), deep.get(), nullptr, 0), 0);
    ASSERT_EQ(pdfium.GetPageCount(deep.get()), 0) << "the import did not trap";

    EXPECT_EQ(pdfium.GetPageCount(target.get()), 3);
    EXPECT_EQ(PageTexts(Save(target.get(), L"large_after_trap.pdf")), (std::vector<std::string>{"L1", "B1", "B2"}));
}

// PDFium inserts each page before it copies it; when a page the tree promises is not there, the pages before it
// (and the empty page made for it) stayed in the destination, with every object copied for them.
TEST_F(PdfiumDll, AnImportThatFailsPartWayLeavesTheDocumentAsItWas) {
    Document target(pdfium, pdfium.CreateNewDocument());
    Document a3(pdfium, Load(ReadFixture(L"a3.pdf")));
    Document broken(pdfium, Load(ReadFixture(L"missingpage.pdf")));
    ASSERT_TRUE(target && a3 && broken);
    ASSERT_EQ(pdfium.GetPageCount(broken.get()), 3);
    ASSERT_NE(pdfium.ImportPages(target.get(), a3.get(), nullptr, 0), 0);

    for (const char* range : {static_cast<const char*>(nullptr), "2,3", "1-3"}) {
        SCOPED_TRACE(range ? range : "all pages");
        EXPECT_EQ(pdfium.ImportPages(target.get(), broken.get(), range, 1), 0);
        EXPECT_EQ(pdfium.GetLastError(), FPDF_ERR_FORMAT);
        EXPECT_EQ(pdfium.GetPageCount(target.get()), 3);
    }
    Document b2(pdfium, Load(ReadFixture(L"b2.pdf")));
    ASSERT_NE(pdfium.ImportPages(target.get(), b2.get(), nullptr, 3), 0);

    MemoryWriter writer;
    ASSERT_NE(pdfium.SaveAsCopy(target.get(), &writer, FPDF_NO_INCREMENTAL), 0);
    EXPECT_EQ(writer.bytes.find("(P1) Tj"), std::string::npos) << "the failed import's objects were saved";
    EXPECT_EQ(writer.bytes.find("(P2) Tj"), std::string::npos) << "the failed import's objects were saved";
    const auto path = scratch / L"after_failed_import.pdf";
    std::ofstream(path, std::ios::binary) << writer.bytes;
    EXPECT_EQ(PageTexts(path), (std::vector<std::string>{"A1", "A2", "A3", "B1", "B2"}));
}

// A page without a box of its own that is its own parent: PDFium looks for an inherited box forever.
TEST_F(PdfiumDll, ACallPastTheTimeBoundIsStoppedLikeATrap) {
    Document target(pdfium, pdfium.CreateNewDocument());
    Document a3(pdfium, Load(ReadFixture(L"a3.pdf")));
    ASSERT_TRUE(target && a3);
    ASSERT_NE(pdfium.ImportPages(target.get(), a3.get(), nullptr, 0), 0);
    Document looping(pdfium, Load(ReadFixture(L"selfparent.pdf")));
    ASSERT_TRUE(looping);

    const testing_support::ScopedEnvironmentVariable bound(L"PDFIUM_BRIDGE_CALL_BOUND_MS", L"1000");
    const ULONGLONG began = GetTickCount64();
    EXPECT_EQ(pdfium.ImportPages(target.get(), looping.get(), nullptr, 3), 0);
    const ULONGLONG took = GetTickCount64() - began;
    EXPECT_EQ(pdfium.GetLastError(), FPDF_ERR_FORMAT);
    EXPECT_GE(took, 990u) << "the call failed before its bound: it was not the bound that stopped it";
    EXPECT_LT(took, 30000u);

    EXPECT_EQ(pdfium.GetPageCount(looping.get()), 0);
    EXPECT_EQ(pdfium.GetPageCount(a3.get()), 3);
    EXPECT_EQ(PageTexts(Save(target.get(), L"after_stop.pdf")), (std::vector<std::string>{"A1", "A2", "A3"}));
}

// Only a number of milliseconds below the built-in bound counts; anything else leaves calls alone.
TEST_F(PdfiumDll, AnUnusableBoundInTheEnvironmentIsIgnored) {
    for (const wchar_t* value : {L"0", L"-5", L"12abc", L"", L"99999999999"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(value)));
        const testing_support::ScopedEnvironmentVariable bound(L"PDFIUM_BRIDGE_CALL_BOUND_MS", value);
        Document source(pdfium, Load(ReadFixture(L"a3.pdf")));
        Document target(pdfium, pdfium.CreateNewDocument());
        EXPECT_NE(pdfium.ImportPages(target.get(), source.get(), nullptr, 0), 0);
    }
}

// Deeper than the call depth a 1 MB stack holds; PDFium's own limit for a page tree is 1,024 levels.
TEST_F(PdfiumDll, DeepButValidDocumentsMerge) {
    for (const auto& [fixture, text] : {std::pair{L"deeptree1000.pdf", "T1"}, std::pair{L"arraychain300.pdf", "R1"}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(fixture)));
        Document deep(pdfium, Load(ReadFixture(fixture)));
        Document target(pdfium, pdfium.CreateNewDocument());
        ASSERT_TRUE(deep && target);
        EXPECT_EQ(pdfium.GetPageCount(deep.get()), 1);
        ASSERT_NE(pdfium.ImportPages(target.get(), deep.get(), nullptr, 0), 0) << pdfium.GetLastError();
        EXPECT_EQ(PageTexts(Save(target.get(), L"deep.pdf")), (std::vector<std::string>{text}));
    }
}

size_t CommittedBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

// The committed bytes as soon as they fall below `below`, or after `milliseconds` when they do not.
size_t CommittedBytesOnceBelow(size_t below, DWORD milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    size_t committed = CommittedBytes();
    while (committed >= below && GetTickCount64() < deadline) {
        Sleep(20);
        committed = CommittedBytes();
    }
    return committed;
}

TEST_F(PdfiumDll, ClosingTheLastDocumentOfALargeMergeGivesItsMemoryBack) {
    // One page whose content stream is 80 MB of blanks: loading it grows PDFium's heap past that.
    const size_t streamBytes = 80u << 20;
    std::string large = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>\nendobj\n"
                        "4 0 obj\n<< /Length " + std::to_string(streamBytes) + " >>\nstream\n";
    const std::string tail = "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    large.reserve(large.size() + streamBytes + tail.size());
    large.append(streamBytes, ' ');
    large += tail;
    FPDF_DOCUMENT document = Load(large);
    ASSERT_NE(document, nullptr) << "error " << pdfium.GetLastError();
    EXPECT_EQ(pdfium.GetPageCount(document), 1);
    const size_t whileOpen = CommittedBytes();
    const ULONGLONG closing = GetTickCount64();
    pdfium.CloseDocument(document);
    const size_t afterClose = CommittedBytes();
    // The memory is kept through the library's idle time (half a second) for a next call, so that a client
    // merging in a loop does not build the instance and fault its memory in again each time; a measurement
    // that came later than that says nothing.
    if (GetTickCount64() - closing < 400) {
        EXPECT_GT(afterClose + (64u << 20), whileOpen) << "given back at once: " << whileOpen << " bytes, then "
                                                       << afterClose;
    }
    // Then it is given back without any further call.
    const size_t afterIdle = CommittedBytesOnceBelow(whileOpen - (64u << 20), 5000);
    EXPECT_GT(whileOpen, afterIdle + (64u << 20)) << whileOpen << " bytes committed, then " << afterIdle;

    Document merged(pdfium, pdfium.CreateNewDocument());
    Document source(pdfium, Load(ReadFixture(L"c1.pdf")));
    ASSERT_NE(pdfium.ImportPages(merged.get(), source.get(), nullptr, 0), 0);
    EXPECT_EQ(PageTexts(Save(merged.get(), L"after_large.pdf")), (std::vector<std::string>{"C1"}));
}

// Address space the process has reserved or committed, walked region by region.
uint64_t UsedAddressSpace() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    uint64_t used = 0;
    auto* address = static_cast<uint8_t*>(system.lpMinimumApplicationAddress);
    MEMORY_BASIC_INFORMATION region;
    while (address < system.lpMaximumApplicationAddress && VirtualQuery(address, &region, sizeof region) != 0) {
        if (region.State != MEM_FREE) {
            used += region.RegionSize;
        }
        address = static_cast<uint8_t*>(region.BaseAddress) + region.RegionSize;
    }
    return used;
}

// The library's module thread lingers a moment after the last document closes and holds the library until it
// ends; a freed library is unloaded then.
bool UnloadedWithin(DWORD milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (GetModuleHandleW(L"pdfium_x86") != nullptr) {
        if (GetTickCount64() > deadline) {
            return false;
        }
        Sleep(10);
    }
    return true;
}

TEST(PdfiumDllLifetime, FreeingTheLibraryGivesItsAddressSpaceBack) {
    // An instance reserves hundreds of MB of addresses; a library that kept them after being unloaded
    // would run a 32-bit client out of address space after a few load and free cycles.
    const std::string a3 = ReadFixture(L"a3.pdf");
    auto cycle = [&] {
        {
            PdfiumLibrary pdfium;
            ASSERT_TRUE(pdfium.Loaded());
            pdfium.InitLibrary();
            const FPDF_DOCUMENT document = pdfium.LoadMemDocument(a3.data(), static_cast<int>(a3.size()), nullptr);
            ASSERT_NE(document, nullptr) << "error " << pdfium.GetLastError();
            EXPECT_EQ(pdfium.GetPageCount(document), 3);
            pdfium.CloseDocument(document);
        }
        EXPECT_TRUE(UnloadedWithin(5000)) << "the library stayed loaded after it was freed";
    };
    cycle();  // the first load also maps what stays, such as system libraries
    const uint64_t before = UsedAddressSpace();
    for (int round = 0; round < 4; ++round) {
        cycle();
    }
    EXPECT_LT(UsedAddressSpace(), before + (32u << 20)) << "addresses still in use after the library was freed";
}

TEST_F(PdfiumDll, ALibraryKeptLoadedWorksAgainAfterItsModuleThreadHasEnded) {
    const std::string c1 = ReadFixture(L"c1.pdf");
    for (int round = 0; round < 2; ++round) {
        {
            Document source(pdfium, Load(c1));
            Document merged(pdfium, pdfium.CreateNewDocument());
            ASSERT_TRUE(source && merged);
            ASSERT_NE(pdfium.ImportPages(merged.get(), source.get(), nullptr, 0), 0);
            EXPECT_EQ(PageTexts(Save(merged.get(), L"again.pdf")), (std::vector<std::string>{"C1"}));
        }
        // No document is open: the thread ends after its idle time, and the next call must start another.
        Sleep(1500);
    }
}

TEST_F(PdfiumDll, ConcurrentMergesOnTwoThreadsBothSucceed) {
    const std::string a3 = ReadFixture(L"a3.pdf");
    const std::string d4 = ReadFixture(L"d4.pdf");
    auto merge = [&](const std::string& bytes, int& pages) {
        for (int round = 0; round < 5; ++round) {
            Document source(pdfium, Load(bytes));
            Document merged(pdfium, pdfium.CreateNewDocument());
            MemoryWriter writer;
            if (pdfium.ImportPages(merged.get(), source.get(), nullptr, 0) &&
                pdfium.SaveAsCopy(merged.get(), &writer, FPDF_NO_INCREMENTAL)) {
                pages += pdfium.GetPageCount(merged.get());
            }
        }
    };
    int pagesA = 0;
    int pagesD = 0;
    std::thread first([&] { merge(a3, pagesA); });
    std::thread second([&] { merge(d4, pagesD); });
    first.join();
    second.join();
    EXPECT_EQ(pagesA, 15);
    EXPECT_EQ(pagesD, 20);
}

}  // namespace
