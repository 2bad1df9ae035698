#include "MergePdfFiles.h"

#include <windows.h>
#include <shlobj.h>

#include "AnsiText.h"
#include "CallLog.h"
#include "CountRangePages.h"
#include "DeclaredHandle.h"
#include "ExternalDeclarations.h"
#include "InitPdfium.h"
#include "LoadFileBytes.h"
#include "MergeOutput.h"
#include "OutputWriteBlock.h"
#include "PdfDocument.h"
#include "SameFile.h"
#include "runtime/CheckedArithmetic.h"
#include "runtime/InputBox.h"
#include "runtime/LastDllError.h"
#include "runtime/MousePointer.h"

namespace engine {

namespace {

constexpr int32_t NoPageMerged = static_cast<int32_t>(E_FAIL);
constexpr int32_t OutputIsAnInput = ERROR_INVALID_PARAMETER;
constexpr int32_t FileError = 2;  // PDFium's FPDF_ERR_FILE
constexpr unsigned long NoIncremental = 2;

// Opens the input's bytes with CurrentPassword; after a failed open, PDFium's reason goes to openError.
FpdfDocument OpenWithCurrentPassword(const InputBuffer& bytes, unsigned long& openError) {
    AnsiText password(CurrentPassword);
    FpdfDocument document =
        declared::FPDF_LoadMemDocument(bytes.data(), static_cast<int>(bytes.size()), password.Get());
    if (!document) openError = declared::FPDF_GetLastError();
    return document;
}

std::wstring PasswordPrompt(const InputFile& input) {
    return L"'" + input.FileName + L"' : " + PromptLine1.Str() + L"\r\n\r\n" + PromptLine2.Str();
}

// Closes the document now, a null one too: PDFium takes it, and every source read is closed whether or not it
// opened. A binding that cannot be made raises here, where the merge reports it.
void CloseNow(PdfDocument& document) { declared::FPDF_CloseDocument(document.Detach()); }

// Imports one opened source at the end of the new document; the number of pages taken, or 0 after the
// entry's failure line.
int32_t ImportAtEnd(FpdfDocument target, const PdfDocument& source, const InputFile& input, int32_t pageTotal) {
    int32_t pageCount = declared::FPDF_GetPageCount(source.Get());
    if (pageCount == 0) {
        LogMessage(L"Error: No pages found in " + input.FileName + L":: skipping");
        return 0;
    }
    const int32_t insertIndex = pageTotal;
    int imported;
    if (!input.PageRange.empty()) {
        AnsiText range(input.PageRange);
        imported = declared::FPDF_ImportPages(target, source.Get(), range.Get(), insertIndex);
        if (imported) pageCount = CountRangePages(input.PageRange);
    } else {
        imported = declared::FPDF_ImportPages(target, source.Get(), nullptr, insertIndex);
    }
    if (!imported) {
        const auto code = static_cast<int32_t>(declared::FPDF_GetLastError());
        LogMessage(L"Error " + FpdfErrorName(code) + L" merging pages from " + input.FileName);
        return 0;
    }
    LogMessage(L"Successfully merged " + MessageNumber(pageCount) + L" pages from " + input.FileName);
    return pageCount;
}

// Saves the new document into the output, through OutputHandle; 0, or the code of the failure after its line.
int32_t SaveMerged(FpdfDocument merged, MergeOutput& output) {
    // A library without the save fails here, before an existing output loses its bytes to a save that cannot run.
    declared::FPDF_SaveAsCopy.Bind();
    if (const uint32_t code = output.BeginSave()) {
        LogMessage(L"Error " + FpdfErrorName(FileError) + L" trying to save output file.");
        return static_cast<int32_t>(code);
    }
    FpdfFileWrite record{1, OutputWriteBlock};
    ResetOutputWriteFailure();
    const bool saved = declared::FPDF_SaveAsCopy(merged, &record, NoIncremental) != 0;
    const uint32_t failedWrite = OutputWriteFailure();
    if (saved && failedWrite == 0) return 0;
    if (saved) {
        // PDFium saw no failure, so its last error is left over from an earlier call and says nothing; the
        // failure was the file's, and the write's own code is the one to report.
        LogMessage(L"Error " + FpdfErrorName(FileError) + L" trying to save output file.");
        return static_cast<int32_t>(failedWrite);
    }

    const auto pdfiumCode = static_cast<int32_t>(declared::FPDF_GetLastError());
    LogMessage(L"Error " + FpdfErrorName(pdfiumCode) + L" trying to save output file.");
    // Both callers read 0 as "saved", so a failure must never come back as 0.
    if (pdfiumCode != 0) return pdfiumCode;
    if (failedWrite != 0) return static_cast<int32_t>(failedWrite);
    return NoPageMerged;
}

}  // namespace

int32_t MergePdfFiles(const std::wstring& outputPath, const InputTable& inputs, bool appendMode,
                      std::vector<int32_t>* mergedPages) {
    InitPdfium();
    if (mergedPages) mergedPages->assign(inputs.size(), 0);

    // An empty table is no caller's business; it is refused like a single entry rather than merged into nothing.
    if (inputs.size() < 2) {
        LogMessage(L"Error: One or more files must be selected to merge.");
        return SingleEntry;
    }
    const int32_t upperBound = static_cast<int32_t>(inputs.size() - 1);
    LogMessage(L"Merging " + MessageNumber(runtime::CheckedAdd(upperBound, 1)) + L" pdf files...");

    // Opening the output would empty an input that it names before that input is read. An append's output is its
    // own new temporary file, which no input can be.
    if (!appendMode) {
        if (const InputFile* same = InputAtPath(outputPath, inputs)) {
            LogMessage(L"Error: The output file " + outputPath + L" is the input " + same->FileName +
                       L"; nothing was written.");
            return OutputIsAnInput;
        }
    }

    MergeOutput output(outputPath, appendMode);
    if (!output.IsOpen()) {
        const auto code = static_cast<int32_t>(output.OpenError());
        LogMessage(L"Error creating output file: " + MessageNumber(code) + L", " + SystemErrorText(code));
        return code;
    }
    PdfDocument merged(declared::FPDF_CreateNewDocument());

    int32_t pageTotal = 0;
    // One buffer serves every input in turn: an input's bytes outlive its document, which PDFium reads from them,
    // and are overwritten only by the next input's.
    InputBuffer bytes;
    for (int32_t index = 0; index <= upperBound; ++index) {
        const InputFile& input = inputs[static_cast<size_t>(index)];
        const int32_t loaded = LoadFileBytes(input.FullPath, bytes);
        if (loaded != 0) {
            LogMessage(L"Failed to load " + input.FileName + L": " + MessageNumber(loaded) + L", " +
                       SystemErrorText(loaded));
            continue;
        }

        unsigned long openError = 0;
        PdfDocument source(OpenWithCurrentPassword(bytes, openError));
        // Whatever PDFium's reason, the user may try a password, as often as they like; an empty entry gives up
        // and stays the current password for the inputs that follow.
        while (!source) {
            CurrentPassword = runtime::Bstr(runtime::InputBox(PasswordPrompt(input), PromptTitle.View()));
            if (CurrentPassword.View().empty()) {
                runtime::SetScreenMousePointer(runtime::MousePointer::Arrow);
                break;
            }
            source.Reset(OpenWithCurrentPassword(bytes, openError));
        }

        if (!source) {
            LogMessage(L"Error " + FpdfErrorName(static_cast<int32_t>(openError)) + L" reading " + input.FileName);
        } else {
            const int32_t taken = ImportAtEnd(merged.Get(), source, input, pageTotal);
            pageTotal = runtime::CheckedAdd(pageTotal, taken);
            if (mergedPages) (*mergedPages)[static_cast<size_t>(index)] = taken;
        }
        CloseNow(source);
    }

    // The last source is closed; its bytes need not sit in memory through the save.
    bytes.Release();

    int32_t result = NoPageMerged;
    if (pageTotal != 0) {
        result = SaveMerged(merged.Get(), output);
        if (result == 0) output.Keep();
        if (result == 0 && !appendMode) {
            LogMessage(L"Successfully saved merged document (" + MessageNumber(pageTotal) + L" pages) to " +
                       outputPath);
            declared::SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW, outputPath.c_str(), nullptr);
        }
    }
    CloseNow(merged);
    output.Close();
    return result;
}

}  // namespace engine
