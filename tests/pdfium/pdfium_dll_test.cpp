// Also runs in the 32-bit tier.
// pdfium_x86.dll through its eight exports, as the merge uses it: documents from memory, pages imported
// into a new document, the result written block by block through the caller's write record.
#include <gtest/gtest.h>
#include <windows.h>

#include <psapi.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "PdfiumLibrary.h"
#include "tests/support/TestSupport.h"

using namespace pdfium_tests;
using testing_support::Fixture;
using testing_support::PageTexts;
using testing_support::QpdfCheck;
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
    // PDFium has finished, as PDFium's own last block always did: refusing it leaves the result a success,
    // and the caller learns of it from its own callback (the merge does, and fails).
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

TEST_F(PdfiumDll, ADeepInputFailsItsCallAndTheLibraryRecovers) {
    Document before(pdfium, Load(ReadFixture(L"a3.pdf")));
    ASSERT_TRUE(before);

    const std::string hostile = ReferenceChainPdf(200000);
    Document deep(pdfium, Load(hostile));
    ASSERT_TRUE(deep);
    Document target(pdfium, pdfium.CreateNewDocument());
    EXPECT_EQ(pdfium.ImportPages(target.get(), deep.get(), nullptr, 0), 0);
    EXPECT_EQ(pdfium.GetLastError(), FPDF_ERR_UNKNOWN);

    // The instance those documents lived in is gone: their handles are dead, not dangling.
    EXPECT_EQ(pdfium.GetPageCount(before.get()), 0);

    Document after(pdfium, Load(ReadFixture(L"b2.pdf")));
    Document merged(pdfium, pdfium.CreateNewDocument());
    ASSERT_TRUE(after && merged);
    ASSERT_NE(pdfium.ImportPages(merged.get(), after.get(), nullptr, 0), 0);
    EXPECT_EQ(PageTexts(Save(merged.get(), L"recovered.pdf")), (std::vector<std::string>{"B1", "B2"}));
}

size_t CommittedBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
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
    pdfium.CloseDocument(document);
    const size_t afterClose = CommittedBytes();
    EXPECT_GT(whileOpen, afterClose + (64u << 20)) << whileOpen << " bytes committed, then " << afterClose;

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

TEST(PdfiumDllLifetime, FreeingTheLibraryGivesItsAddressSpaceBack) {
    // An instance reserves hundreds of MB of addresses; a library that kept them after being unloaded
    // would run a 32-bit client out of address space after a few load and free cycles.
    const std::string a3 = ReadFixture(L"a3.pdf");
    auto cycle = [&] {
        PdfiumLibrary pdfium;
        ASSERT_TRUE(pdfium.Loaded());
        pdfium.InitLibrary();
        const FPDF_DOCUMENT document = pdfium.LoadMemDocument(a3.data(), static_cast<int>(a3.size()), nullptr);
        ASSERT_NE(document, nullptr) << "error " << pdfium.GetLastError();
        EXPECT_EQ(pdfium.GetPageCount(document), 3);
        pdfium.CloseDocument(document);
    };
    cycle();  // the first load also maps what stays, such as system libraries
    const uint64_t before = UsedAddressSpace();
    for (int round = 0; round < 4; ++round) {
        cycle();
    }
    EXPECT_LT(UsedAddressSpace(), before + (32u << 20)) << "addresses still in use after the library was freed";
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
