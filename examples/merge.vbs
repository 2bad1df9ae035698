' Merges PDF files with the TevraFascilo.Fasciler object and prints the log of the call.
'   cscript //nologo merge.vbs <output.pdf> <input.pdf> <input.pdf> [...]    merge into a new file
'   cscript //nologo merge.vbs /append <first.pdf> <other.pdf> [...]         append the others to the first
' pdfium_x86.dll must be found along the DLL search order of cscript (for example in the current directory).
Option Explicit

Dim args, fasciler, output, inputs, i, ok
Set args = WScript.Arguments
If args.Count < 3 Then
    WScript.Echo "usage: merge.vbs <output.pdf | /append> <input.pdf> <input.pdf> [...]"
    WScript.Quit 2
End If

output = args(0)
If LCase(output) = "/append" Then output = ""
inputs = args(1)
For i = 2 To args.Count - 1
    inputs = inputs & "|" & args(i)
Next

Set fasciler = CreateObject("TevraFascilo.Fasciler")
' MergePDFs takes its strings by reference, as strings. A VBScript variable passed as it is would arrive as a
' reference to a Variant, which the method refuses with "Type mismatch"; parentheses pass its value instead.
On Error Resume Next
ok = fasciler.MergePDFs((inputs), (output))
If Err.Number <> 0 Then
    WScript.Echo "MergePDFs failed: " & Err.Description & " (0x" & Hex(Err.Number) & ")"
    WScript.Quit 1
End If
On Error GoTo 0

Dim logs
logs = fasciler.GetLogs()
' The log ends with CR LF; Echo adds its own line end.
If Right(logs, 2) = vbCrLf Then logs = Left(logs, Len(logs) - 2)
WScript.Echo logs
If ok Then
    WScript.Echo "Merged."
    WScript.Quit 0
End If
WScript.Echo "Not merged: " & fasciler.GetLastError()
WScript.Quit 1
