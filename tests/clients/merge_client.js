// A real late-bound client in JScript, which always passes values: creates the object by its ProgID, merges
// into a new file and by append, reads the log, and sees a failed call's error.
// Usage: cscript merge_client.js <folder holding a3, b2, c1, d4> <pdfium|nopdfium>
var folder = WScript.Arguments(0);
var mode = WScript.Arguments(1);
var failures = 0;

function check(condition, label) {
    WScript.Echo((condition ? "ok: " : "FAILED: ") + label);
    if (!condition) failures++;
}

function hex(n) { return (n < 0 ? n + 0x100000000 : n).toString(16).toUpperCase(); }

try {
    var fasciler = new ActiveXObject("TevraFascilo.Fasciler");
    if (mode == "pdfium") {
        var list = folder + "\\a3.pdf|" + folder + "\\b2.pdf";
        check(fasciler.MergePDFs(list, folder + "\\merged.pdf") === true, "merge into a new file returned true");
        check(fasciler.GetLastError() == "Successfully saved merged document (5 pages) to " + folder + "\\merged.pdf",
              "GetLastError names the new file: " + fasciler.GetLastError());
        var logs = fasciler.GetLogs();
        check(logs.indexOf("Successfully merged 2 pages from b2.pdf\r\n") >= 0, "the log has a line for b2.pdf");
        check(list.indexOf("|") > 0, "the caller's string is unchanged");

        check(fasciler.MergePDFs(folder + "\\c1.pdf;" + folder + "\\d4.pdf", "") === true,
              "an empty output appends: " + fasciler.GetLastError());
        check(fasciler.MergePDFs("one-file-only.pdf") === false, "one item returns false");
        check(fasciler.GetLogs() == "Invalid command: Could not find two or more input files.\r\n", "and logs why");
    } else {
        try {
            fasciler.MergePDFs(folder + "\\a3.pdf," + folder + "\\b2.pdf", folder + "\\merged.pdf");
            check(false, "the call without pdfium_x86 should have failed");
        } catch (e) {
            check(hex(e.number) == "EAEAEA06", "without pdfium_x86 the call fails with EAEAEA06 (" + hex(e.number) + ")");
            check(e.description == "Unable to load DLL", "described as Unable to load DLL (" + e.description + ")");
        }
    }
} catch (e) {
    check(false, "unexpected error " + hex(e.number) + " " + e.description);
}

WScript.Echo("CLIENT DONE failures=" + failures);
WScript.Quit(failures);
