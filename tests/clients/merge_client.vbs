' A real late-bound client: creates the object by its ProgID, merges into a new file and by append, reads the
' log, and sees a failed call's error. Usage: cscript merge_client.vbs <folder holding a3, b2, c1, d4> <pdfium|nopdfium>
' Wine's cscript exits 0 on an unhandled error, so every error is trapped and the last line reports the count.
Option Explicit
On Error Resume Next

Dim folder, mode, failures, fasciler, list, ok, logs
folder = WScript.Arguments(0)
mode = WScript.Arguments(1)
failures = 0

Sub Check(condition, label)
    If condition Then
        WScript.Echo "ok: " & label
    Else
        WScript.Echo "FAILED: " & label
        failures = failures + 1
    End If
End Sub

Set fasciler = CreateObject("TevraFascilo.Fasciler")
Check Err.Number = 0, "CreateObject by ProgID (" & Hex(Err.Number) & " " & Err.Description & ")"
Err.Clear

If mode = "pdfium" Then
    ' Into a new file. The list is passed as a parenthesised value: the method takes strings by reference, and a
    ' variable passed by reference as a Variant would be refused.
    list = folder & "\a3.pdf;" & folder & "\b2.pdf"
    ok = fasciler.MergePDFs((list), folder & "\merged.pdf")
    Check Err.Number = 0, "merge into a new file raised no error (" & Err.Description & ")"
    Check ok = True, "merge into a new file returned True"
    Check fasciler.GetLastError() = "Successfully saved merged document (5 pages) to " & folder & "\merged.pdf", _
        "GetLastError names the new file: " & fasciler.GetLastError()
    logs = fasciler.GetLogs()
    Check InStr(logs, "Successfully merged 3 pages from a3.pdf" & vbCrLf) > 0, "the log has a line for a3.pdf"
    Check InStr(logs, "Successfully merged 2 pages from b2.pdf" & vbCrLf) > 0, "the log has a line for b2.pdf"
    Check Right(logs, 2) = vbCrLf, "the log ends with CR LF"
    Check list = folder & "\a3.pdf;" & folder & "\b2.pdf", "a value argument is not written back"

    ' By append: no output, the other files' pages go to the end of the first.
    ok = fasciler.MergePDFs(folder & "\c1.pdf|" & folder & "\d4.pdf")
    Check Err.Number = 0, "append raised no error (" & Err.Description & ")"
    Check ok = True, "append returned True: " & fasciler.GetLastError()

    ' A variable passed by reference reaches the method as a reference to a Variant: refused by design.
    ok = fasciler.MergePDFs(list, folder & "\refused.pdf")
    Check Err.Number = 13, "a variable passed by reference gives error 13 (" & Err.Number & ")"
    Check Err.Description = "Type mismatch", "with the description Type mismatch (" & Err.Description & ")"
    Err.Clear

    ok = fasciler.MergePDFs("just-one-file.pdf")
    Check Err.Number = 0 And ok = False, "a list without a separator returns False"
    Check fasciler.GetLastError() = "Invalid command: Could not find two or more input files.", "and logs why"
    Check fasciler.GetLogs() = "Invalid command: Could not find two or more input files." & vbCrLf, "as the only line"
Else
    ok = fasciler.MergePDFs(folder & "\a3.pdf," & folder & "\b2.pdf", folder & "\merged.pdf")
    Check Err.Number = &HEAEAEA06, "without pdfium_x86 the call fails with EAEAEA06 (" & Hex(Err.Number) & ")"
    Check Err.Description = "Unable to load DLL", "described as Unable to load DLL (" & Err.Description & ")"
    Err.Clear
End If

WScript.Echo "CLIENT DONE failures=" & failures
WScript.Quit failures
