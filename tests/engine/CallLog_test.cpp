/*
 * Checks the engine's per-call log. LogText collects every message with CR LF after it, and
 * LastErrorText keeps only the newest message, without a line end. ResetLog turns both from null
 * into empty strings, and each new call's reset drops the previous lines. The tests also check the
 * helpers that build message parts: names for PDFium error codes, signed decimal numbers, and
 * system message texts, which are compared against what the system returns at run time. The first
 * test relies on the program's start state, so it has to run before any other.
 */
#include <gtest/gtest.h>

#include "engine/CallLog.h"
#include "engine/ExternalDeclarations.h"
#include "engine/ModuleState.h"
#include "runtime/LastDllError.h"
#include "tests/support/TestSupport.h"

using testing_support::SystemText;

namespace {

// Must stay the first test of this program: it looks at the texts before anything has reset them.
TEST(CallLog, TextsAreNullUntilTheFirstResetAndEmptyAfterIt) {
    EXPECT_TRUE(engine::LogText.IsNull());
    EXPECT_TRUE(engine::LastErrorText.IsNull());
    // A null text has nothing to copy, so Copy gives a null pointer rather than an empty string.
    EXPECT_EQ(engine::LogText.Copy(), nullptr);

    engine::ResetLog();
    EXPECT_FALSE(engine::LogText.IsNull());
    EXPECT_FALSE(engine::LastErrorText.IsNull());
    EXPECT_EQ(engine::LogText.View(), L"");
    EXPECT_EQ(engine::LastErrorText.View(), L"");
}

TEST(CallLog, MessagesAreAppendedWithLineEndsAndTheLastIsKeptWithout) {
    engine::ResetLog();
    engine::LogMessage(L"first");
    // An empty message still gets its own CR LF, which is why the expected log has two line ends
    // in a row after "first".
    engine::LogMessage(L"");
    // Line ends inside a message are kept as they are, and the message gets one more at its end.
    engine::LogMessage(L"two\r\nlines");
    EXPECT_EQ(engine::LogText.View(), L"first\r\n\r\ntwo\r\nlines\r\n");
    EXPECT_EQ(engine::LastErrorText.View(), L"two\r\nlines");

    // A new call's reset drops the previous call's lines.
    engine::ResetLog();
    engine::LogMessage(L"second call");
    EXPECT_EQ(engine::LogText.View(), L"second call\r\n");
    EXPECT_EQ(engine::LastErrorText.View(), L"second call");
}

TEST(CallLog, LoggingIntoANeverResetLogStartsFromEmpty) {
    // A default Bstr is null, as before the first reset; LogMessage has to start from an empty log
    // here and not fail.
    engine::LogText = runtime::Bstr();
    engine::LogMessage(L"alone");
    EXPECT_EQ(engine::LogText.View(), L"alone\r\n");
}

TEST(CallLog, PdfiumErrorNames) {
    const struct {
        int32_t code;
        const wchar_t* name;
    } cases[] = {
        {0, L"FPDF_ERR_SUCCESS"},   {1, L"FPDF_ERR_UNKNOWN"},  {2, L"FPDF_ERR_FILE"},
        {3, L"FPDF_ERR_FORMAT"},    {4, L"FPDF_ERR_PASSWORD"}, {5, L"FPDF_ERR_SECURITY"},
        {6, L"FPDF_ERR_PAGE"},      {7, L"FPDF_ERR_XFALOAD"},  {8, L"FPDF_ERR_XFALAYOUT"},
        {9, L"(unknown: 9)"},       {-1, L"(unknown: -1)"},    {INT32_MIN, L"(unknown: -2147483648)"},
        {INT32_MAX, L"(unknown: 2147483647)"},
    };
    // Codes 0 to 8 have names. Any other value, including the extremes of int32_t, falls back to
    // the unknown form with its signed decimal value.
    for (const auto& c : cases) EXPECT_EQ(engine::FpdfErrorName(c.code), c.name) << c.code;
}

TEST(CallLog, NumbersAreSigned32BitDecimalWithoutGrouping) {
    // 0x8000000B is 2147483659, and read as signed 32 bits that is 2147483659 - 4294967296 =
    // -2147483637, so the value must not be printed as unsigned.
    EXPECT_EQ(engine::MessageNumber(static_cast<int32_t>(0x8000000B)), L"-2147483637");
    EXPECT_EQ(engine::MessageNumber(1234567), L"1234567");
    EXPECT_EQ(engine::MessageNumber(0), L"0");
}

TEST(CallLog, SystemTextIsTheSystemsMessageWithItsOwnLineEnd) {
    // The expected texts come from the system at run time: Wine's differ from Windows' (and may lack CR LF).
    for (uint32_t code : {2u, 3u, 5u, 32u, 0x80004005u}) {
        std::wstring expected = SystemText(code);
        ASSERT_FALSE(expected.empty()) << code;
        // SystemErrorText takes a signed code, so the largest value reaches it as a negative
        // int32_t and must still find its message.
        EXPECT_EQ(engine::SystemErrorText(static_cast<int32_t>(code)), expected) << code;
    }
}

TEST(CallLog, SystemTextOfACodeWithoutMessageIsEmptyAndLeavesFormatMessagesError) {
    constexpr uint32_t noSuchMessage = 0x2000BEEF;
    ASSERT_EQ(SystemText(noSuchMessage), L"");
    // Keeps the error that the failed lookup left on the thread, to compare with what the engine's
    // own lookup stores.
    const DWORD expectedError = GetLastError();
    ASSERT_NE(expectedError, 0u);

    // Seeds the kept value with something else, so the check below shows that SystemErrorText
    // stored the error itself.
    runtime::SetLastDllError(0xDEADBEEF);
    EXPECT_EQ(engine::SystemErrorText(static_cast<int32_t>(noSuchMessage)), L"");
    EXPECT_EQ(runtime::LastDllError(), expectedError);
}

TEST(CallLog, AFailedCallsMessageEndsWithTheSystemTextAndAnEmptyLogLine) {
    engine::ResetLog();
    engine::LogMessage(L"Failed, error=2, " + engine::SystemErrorText(2));
    const std::wstring text = SystemText(2);
    EXPECT_EQ(engine::LastErrorText.View(), L"Failed, error=2, " + text);
    EXPECT_EQ(engine::LogText.View(), L"Failed, error=2, " + text + L"\r\n");
    // On Windows the system text itself ends in CR LF, which leaves an empty line in the log; Wine's may not.
    if (text.ends_with(L"\r\n")) {
        EXPECT_TRUE(engine::LogText.View().ends_with(L"\r\n\r\n"));
    }
}

}  // namespace
