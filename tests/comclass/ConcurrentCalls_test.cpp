// MergePDFs, GetLogs and GetLastError work on state that every instance shares: calls from several threads and
// apartments take turns, and a merge entered again on its own thread (from the password prompt's message loop)
// is refused at once while the reading methods answer there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ComclassTesting.h"
#include "engine/ModuleState.h"
#include "tests/support/PromptDriver.h"

using namespace comclass_tests;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

class ConcurrentCalls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FindPdfiumInBin(); }
    void TearDown() override { fs::current_path(testing_support::ProgramFolder()); }
    testing_support::ScratchFolder scratch_;
};

std::wstring LogOf(const std::vector<std::wstring>& messages) {
    std::wstring log;
    for (const auto& message : messages) log += message + L"\r\n";
    return log;
}

// The first call of the process logs PDFium's initialisation before its own lines.
bool IsLogOf(const std::wstring& log, const std::set<std::wstring>& wholeLogs) {
    const std::wstring init = L"Successfully initialized pdfium...\r\n";
    return wholeLogs.count(log) || (log.starts_with(init) && wholeLogs.count(log.substr(init.size())));
}

TEST_F(ConcurrentCalls, ThreadsOfEveryApartmentTakeTurnsAndEachCallGetsItsOwnResult) {
    struct Worker {
        DWORD apartment;
        std::wstring first, second;
        int firstPages, secondPages;
        Strings pages;
    };
    const std::vector<Worker> workers = {
        {COINIT_APARTMENTTHREADED, L"a3.pdf", L"b2.pdf", 3, 2, {"A1", "A2", "A3", "B1", "B2"}},
        {COINIT_MULTITHREADED, L"c1.pdf", L"d4.pdf", 1, 4, {"C1", "D1", "D2", "D3", "D4"}},
        {COINIT_APARTMENTTHREADED, L"d4.pdf", L"c1.pdf", 4, 1, {"D1", "D2", "D3", "D4", "C1"}},
        {COINIT_MULTITHREADED, L"b2.pdf", L"a3.pdf", 2, 3, {"B1", "B2", "A1", "A2", "A3"}},
    };
    constexpr int Rounds = 5;
    // A merge that read a path from another call would create a stray file in the current folder.
    const fs::path current = scratch_ / L"current";
    fs::create_directory(current);
    fs::current_path(current);

    struct Call {
        HRESULT hr = E_UNEXPECTED;
        VARIANT_BOOL merged = 0x1234;
        std::wstring logs, last;
    };
    std::vector<std::vector<Call>> calls(workers.size(), std::vector<Call>(Rounds));
    std::set<std::wstring> wholeLogs;
    std::vector<std::vector<fs::path>> outputs(workers.size());
    for (size_t w = 0; w < workers.size(); ++w) {
        const fs::path own = scratch_ / (L"worker" + std::to_wstring(w));
        fs::create_directory(own);
        const fs::path first = own / workers[w].first, second = own / workers[w].second;
        fs::copy_file(testing_support::Fixture(workers[w].first), first);
        fs::copy_file(testing_support::Fixture(workers[w].second), second);
        for (int r = 0; r < Rounds; ++r) {
            outputs[w].push_back(own / (L"out" + std::to_wstring(r) + L".pdf"));
            wholeLogs.insert(LogOf({L"Merging 2 pdf files...",
                                    L"Successfully merged " + std::to_wstring(workers[w].firstPages) +
                                        L" pages from " + workers[w].first,
                                    L"Successfully merged " + std::to_wstring(workers[w].secondPages) +
                                        L" pages from " + workers[w].second,
                                    L"Successfully saved merged document (5 pages) to " + outputs[w][r].wstring()}));
        }
    }

    std::atomic<size_t> ready{0};
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers.size(); ++w) {
        threads.emplace_back([&, w] {
            CoInitializeEx(nullptr, workers[w].apartment);
            {
                Com<_Fasciler> object = NewFasciler();
                const std::wstring list = (outputs[w][0].parent_path() / workers[w].first).wstring() + L";" +
                                          (outputs[w][0].parent_path() / workers[w].second).wstring();
                ++ready;
                while (ready < workers.size()) Sleep(0);
                for (int r = 0; r < Rounds; ++r) {
                    Call& call = calls[w][r];
                    BSTR names = SysAllocString(list.c_str());
                    BSTR output = SysAllocString(outputs[w][r].c_str());
                    call.hr = object->MergePDFs(&names, &output, nullptr, &call.merged);
                    runtime::Bstr logs, last;
                    object->GetLogs(logs.Put());
                    object->GetLastError(last.Put());
                    call.logs = logs.Str();
                    call.last = last.Str();
                    SysFreeString(names);
                    SysFreeString(output);
                }
            }
            CoUninitialize();
        });
    }
    for (auto& thread : threads) thread.join();

    for (size_t w = 0; w < workers.size(); ++w) {
        for (int r = 0; r < Rounds; ++r) {
            SCOPED_TRACE(testing_support::Narrow(outputs[w][r].wstring()));
            const Call& call = calls[w][r];
            EXPECT_EQ(call.hr, S_OK);
            EXPECT_EQ(call.merged, VARIANT_TRUE);
            EXPECT_EQ(testing_support::PageTexts(outputs[w][r]), workers[w].pages);
            EXPECT_TRUE(testing_support::QpdfCheck(outputs[w][r]));
            // Another call may have run in between, but what the methods return is always one whole call's: its
            // log, and its last line.
            EXPECT_TRUE(IsLogOf(call.logs, wholeLogs)) << testing_support::Narrow(call.logs);
            EXPECT_TRUE(std::any_of(wholeLogs.begin(), wholeLogs.end(), [&](const std::wstring& log) {
                return log.ends_with(L"\n" + call.last + L"\r\n");
            })) << testing_support::Narrow(call.last);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(outputs[w][0].parent_path()), fs::directory_iterator()),
                  2 + Rounds);
    }
    EXPECT_TRUE(fs::is_empty(current));
}

// What the calls made inside the prompt's message loop saw.
struct Nested {
    Com<_Fasciler>* object = nullptr;
    std::wstring list;
    HRESULT mergeHr = S_OK;
    VARIANT_BOOL merged = 0x1234;
    std::wstring listAfter;
    ErrorInfoSeen error;
    HRESULT logsHr = E_UNEXPECTED, lastHr = E_UNEXPECTED;
    std::wstring logs, last;
    std::thread other;  // another thread's GetLogs, started while the merge holds its turn
    std::atomic<bool> otherReturned{false};
    std::wstring otherLogs;
    std::atomic<bool> done{false};
};
Nested* nested = nullptr;

void CALLBACK DuringThePrompt(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    Nested& n = *nested;
    BSTR list = SysAllocString(n.list.c_str());
    BSTR output = SysAllocString(L"nested.pdf");
    n.mergeHr = (*n.object)->MergePDFs(&list, &output, nullptr, &n.merged);
    n.error = TakeErrorInfo();
    n.listAfter = list;
    SysFreeString(list);
    SysFreeString(output);

    runtime::Bstr logs, last;
    n.logsHr = (*n.object)->GetLogs(logs.Put());
    n.lastHr = (*n.object)->GetLastError(last.Put());
    n.logs = logs.Str();
    n.last = last.Str();

    n.other = std::thread([&n] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            Com<_Fasciler> object = NewFasciler();
            runtime::Bstr logs;
            object->GetLogs(logs.Put());
            n.otherLogs = logs.Str();
            n.otherReturned = true;
        }
        CoUninitialize();
    });
    n.done = true;
}

TEST_F(ConcurrentCalls, AMergeEnteredAgainFromThePromptIsRefusedAndTheOtherMethodsAnswer) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    fs::current_path(scratch_.path());
    scratch_.Copy(L"a3.pdf");
    scratch_.Copy(L"b2_aes256.pdf");
    scratch_.Copy(L"c1.pdf");
    Com<_Fasciler> object = NewFasciler();
    Nested seen;
    seen.object = &object;
    seen.list = L"a3.pdf;c1.pdf";
    nested = &seen;

    bool otherWaited = false;
    testing_support::PromptDriver driver(L"Password protection", {{L"secret", testing_support::PromptDriver::Close::Ok}},
                                         [&](HWND) {
                                             // The timer fires in the prompt's message loop; then the other
                                             // thread must still be waiting for the merge to end.
                                             for (int i = 0; i < 1000 && !seen.done; ++i) Sleep(10);
                                             Sleep(200);
                                             otherWaited = seen.done && !seen.otherReturned;
                                         });
    SetTimer(nullptr, 0, 10, DuringThePrompt);
    BSTR list = SysAllocString(L"a3.pdf|b2_aes256.pdf");
    BSTR output = SysAllocString(L"out.pdf");
    VARIANT_BOOL merged = VARIANT_FALSE;
    EXPECT_EQ(object->MergePDFs(&list, &output, nullptr, &merged), S_OK);
    SysFreeString(list);
    SysFreeString(output);
    ASSERT_TRUE(seen.done);
    seen.other.join();
    nested = nullptr;

    // The outer merge went on as if nothing had happened.
    EXPECT_EQ(merged, VARIANT_TRUE);
    const std::wstring whole = LogOf({L"Merging 2 pdf files...", L"Successfully merged 3 pages from a3.pdf",
                                      L"Successfully merged 2 pages from b2_aes256.pdf",
                                      L"Successfully saved merged document (5 pages) to out.pdf"});
    EXPECT_TRUE(IsLogOf(engine::LogText.Str(), {whole})) << testing_support::Narrow(engine::LogText.Str());
    EXPECT_EQ(testing_support::PageTexts(scratch_ / L"out.pdf"), (Strings{"A1", "A2", "A3", "B1", "B2"}));

    // The nested merge was refused with a run-time error and touched nothing: not even its own list.
    EXPECT_TRUE(FAILED(seen.mergeHr));
    EXPECT_EQ(seen.merged, 0x1234);
    EXPECT_TRUE(seen.error.present);
    EXPECT_NE(seen.error.description.find(L"merge is already running"), std::wstring::npos)
        << testing_support::Narrow(seen.error.description);
    EXPECT_EQ(seen.listAfter, L"a3.pdf;c1.pdf");
    EXPECT_FALSE(fs::exists(scratch_ / L"nested.pdf"));

    // On the merging thread the reading methods answer at once, with the log so far.
    EXPECT_EQ(seen.logsHr, S_OK);
    EXPECT_EQ(seen.lastHr, S_OK);
    EXPECT_TRUE(seen.logs.ends_with(LogOf({L"Merging 2 pdf files...", L"Successfully merged 3 pages from a3.pdf"})))
        << testing_support::Narrow(seen.logs);
    EXPECT_EQ(seen.last, L"Successfully merged 3 pages from a3.pdf");

    // Another thread waited for the merge and then read its whole log.
    EXPECT_TRUE(otherWaited);
    EXPECT_TRUE(IsLogOf(seen.otherLogs, {whole})) << testing_support::Narrow(seen.otherLogs);
    CoUninitialize();
}

}  // namespace
