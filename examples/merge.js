// Merges PDF files with the TevraFascilo.Fasciler object and prints the log of the call.
//   cscript //nologo merge.js <output.pdf> <input.pdf> <input.pdf> [...]    merge into a new file
//   cscript //nologo merge.js /append <first.pdf> <other.pdf> [...]         append the others to the first
// pdfium_x86.dll must be found along the DLL search order of cscript (for example in the current directory).
// JScript always passes values, so the strings reach the method as it expects them.
var args = WScript.Arguments;
if (args.length < 3) {
    WScript.Echo("usage: merge.js <output.pdf | /append> <input.pdf> <input.pdf> [...]");
    WScript.Quit(2);
}

var output = args(0).toLowerCase() == "/append" ? "" : args(0);
var inputs = [];
for (var i = 1; i < args.length; i++) inputs.push(args(i));

var fasciler = new ActiveXObject("TevraFascilo.Fasciler");
var ok;
try {
    ok = fasciler.MergePDFs(inputs.join("|"), output);
} catch (e) {
    var number = e.number < 0 ? e.number + 0x100000000 : e.number;
    WScript.Echo("MergePDFs failed: " + e.description + " (0x" + number.toString(16).toUpperCase() + ")");
    WScript.Quit(1);
}

// The log ends with CR LF; Echo adds its own line end.
WScript.Echo(fasciler.GetLogs().replace(/\r\n$/, ""));
if (ok) {
    WScript.Echo("Merged.");
    WScript.Quit(0);
}
WScript.Echo("Not merged: " + fasciler.GetLastError());
WScript.Quit(1);
