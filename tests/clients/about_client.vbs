' A real late-bound client of the About box: shows it twice, once as a statement and once through Call, and
' expects each call to come back without an error once the box is closed. Somebody else must close the box:
' cscript runs under AboutBoxCloser, which presses its Close button. Usage: cscript about_client.vbs
' Wine's cscript exits 0 on an unhandled error, so every error is trapped and the last line reports the count.
Option Explicit
On Error Resume Next

Dim failures, fasciler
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

fasciler.About
Check Err.Number = 0, "the first About returned once the box was closed (" & Hex(Err.Number) & " " & Err.Description & ")"
Err.Clear

Call fasciler.About()
Check Err.Number = 0, "the second About returned once the box was closed (" & Hex(Err.Number) & " " & Err.Description & ")"
Err.Clear

' The object still answers after its box has come and gone.
Check fasciler.GetLogs() = "", "GetLogs still answers, with an empty log (" & Err.Description & ")"

WScript.Echo "CLIENT DONE failures=" & failures
WScript.Quit failures
