// The merge entry and its input list: how the caller's list is normalised and split, which items become
// inputs, how the file table evolves from call to call, and the early-bound method on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ComclassTesting.h"
#include "comclass/CollectInputFiles.h"
#include "comclass/FileExists.h"
#include "comclass/MergePDFs.h"
#include "engine/ModuleState.h"

using namespace comclass_tests;
namespace fs = std::filesystem;

namespace {

constexpr wchar_t TooFewInputs[] = L"Invalid command: Could not find two or more input files.";

void RemoveTree(const std::wstring& longPath) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((longPath + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = longPath + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(child);
            else DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(longPath.c_str());
}

// Wine resolves \\?\UNC\<server>\<share> through dosdevices/unc/<server>/<share> in its prefix, so a test can
// offer a folder as a share without a network.
class WineShare {
public:
    explicit WineShare(const fs::path& folder) {
        wchar_t prefix[MAX_PATH] = {};
        if (!GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH)) return;
        server_ = "fasciler" + std::to_string(GetCurrentProcessId());
        serverFolder_ = testing_support::Narrow(prefix) + "/dosdevices/unc/" + server_;
        ok_ = testing_support::RunHost({"/bin/sh", "-c",
                                        "mkdir -p '" + serverFolder_ + "' && ln -sfn '" +
                                            testing_support::UnixPath(folder) + "' '" + serverFolder_ + "/share'"})
                  .exitCode == 0;
    }
    ~WineShare() {
        // Removes the link, not the folder it points to.
        if (!serverFolder_.empty()) testing_support::RunHost({"/bin/rm", "-rf", serverFolder_});
    }
    WineShare(const WineShare&) = delete;
    WineShare& operator=(const WineShare&) = delete;

    bool ok() const { return ok_; }
    std::wstring Root() const { return L"\\\\" + testing_support::Widen(server_) + L"\\share"; }

private:
    std::string server_, serverFolder_;
    bool ok_ = false;
};

class MergePDFsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FindPdfiumInBin(); }
    void SetUp() override {
        a_ = scratch_.Copy(L"a3.pdf").wstring();
        b_ = scratch_.Copy(L"b2.pdf").wstring();
        c_ = scratch_.Copy(L"c1.pdf").wstring();
    }
    void TearDown() override { fs::current_path(testing_support::ProgramFolder()); }

    struct Table {
        std::vector<std::wstring> fullPaths, fileNames;
    };
    static Table FileTable() {
        Table table;
        if (engine::FileTable)
            for (const engine::InputFile& f : *engine::FileTable) {
                table.fullPaths.push_back(f.FullPath);
                table.fileNames.push_back(f.FileName);
                EXPECT_TRUE(f.PageRange.empty());
            }
        return table;
    }

    testing_support::ScratchFolder scratch_;
    std::wstring a_, b_, c_;
};

TEST_F(MergePDFsTest, TheCallersListIsNormalisedWhateverTheOutcome) {
    struct Case {
        std::wstring list;
        std::wstring after;
    };
    const std::vector<Case> cases = {
        {L"a.pdf;b.pdf|c.pdf", L"a.pdf,b.pdf,c.pdf"},
        {L";;||", L",,,,"},
        {L" \"q\" ;\tb\r\n|", L" \"q\" ,\tb\r\n,"},  // blanks, quotes and line breaks stay
        {L"no separator", L"no separator"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing_support::Narrow(c.list));
        BSTR list = SysAllocStringLen(c.list.data(), static_cast<UINT>(c.list.size()));
        EXPECT_FALSE(comclass::MergePDFs(list, nullptr, nullptr));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(std::wstring(list, SysStringLen(list)), c.after);
        EXPECT_EQ(engine::LogText.Str(), std::wstring(TooFewInputs) + L"\r\n");
        SysFreeString(list);
    }
    // A null list becomes an empty string, not null.
    BSTR none = nullptr;
    EXPECT_FALSE(comclass::MergePDFs(none, nullptr, nullptr));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(SysStringLen(none), 0u);
    SysFreeString(none);
}

TEST_F(MergePDFsTest, OnlyNonEmptyItemsThatExistBecomeInputs) {
    fs::create_directory(scratch_ / L"folder");
    const std::wstring folder = (scratch_ / L"folder").wstring();
    std::wstring forward = a_;
    for (wchar_t& ch : forward)
        if (ch == L'\\') ch = L'/';
    fs::current_path(scratch_.path());

    struct Case {
        const char* name;
        std::vector<std::wstring> items;
        std::vector<std::wstring> kept;  // the FullPath of each entry
        std::vector<std::wstring> names;
    };
    const std::vector<Case> cases = {
        {"empty items are skipped", {a_, L"", b_}, {a_, b_}, {L"a3.pdf", L"b2.pdf"}},
        {"a leading blank is not trimmed", {a_, L" " + b_}, {a_}, {L"a3.pdf"}},
        {"quotes are not removed", {L"\"" + a_ + L"\"", b_}, {b_}, {L"b2.pdf"}},
        {"the same path twice gives two entries", {a_, a_}, {a_, a_}, {L"a3.pdf", L"a3.pdf"}},
        {"a folder passes", {folder, b_}, {folder, b_}, {L"folder", L"b2.pdf"}},
        {"a matching pattern passes as written", {(scratch_ / L"*.pdf").wstring()}, {(scratch_ / L"*.pdf").wstring()},
         {L"*.pdf"}},
        {"so does a pattern of single-character wildcards", {(scratch_ / L"a?.pdf").wstring()},
         {(scratch_ / L"a?.pdf").wstring()}, {L"a?.pdf"}},
        {"a pattern that matches nothing does not", {(scratch_ / L"z?.pdf").wstring(), c_}, {c_}, {L"c1.pdf"}},
        {"a path ending in a backslash does not", {folder + L"\\", c_}, {c_}, {L"c1.pdf"}},
        {"forward slashes pass, the whole item is the name", {forward}, {forward}, {forward}},
        {"a relative path stays relative", {L"b2.pdf", L"missing.pdf"}, {L"b2.pdf"}, {L"b2.pdf"}},
        {"a UNC path of no server does not", {L"\\\\no-such-server\\share\\a3.pdf", c_}, {c_}, {L"c1.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(comclass::CollectInputFiles(c.items), static_cast<int32_t>(c.kept.size()));
        const Table table = FileTable();
        EXPECT_EQ(table.fullPaths, c.kept);
        EXPECT_EQ(table.fileNames, c.names);
    }
}

TEST_F(MergePDFsTest, ALongPathIsFoundThroughItsLongForm) {
    fs::path deep = scratch_.path();
    while (deep.wstring().size() < 300) deep /= std::wstring(40, L'd');
    fs::create_directories(fs::path(L"\\\\?\\" + deep.wstring()));
    const std::wstring file = (deep / L"a3.pdf").wstring();
    fs::copy_file(testing_support::Fixture(L"a3.pdf"), fs::path(L"\\\\?\\" + file));
    EXPECT_TRUE(comclass::FileExists(file));
    EXPECT_FALSE(comclass::FileExists((deep / L"b2.pdf").wstring()));
    // The scratch folder's own clean-up walks ordinary paths, which cannot reach this deep.
    RemoveTree(L"\\\\?\\" + (scratch_ / std::wstring(40, L'd')).wstring());
}

TEST_F(MergePDFsTest, AUncPathIsLookedUpInTheLongUncForm) {
    WineShare share(scratch_.path());
    if (!share.ok()) GTEST_SKIP() << "no Wine prefix to offer a share in";
    const std::wstring unc = share.Root() + L"\\a3.pdf";
    // The share itself must be reachable, or a failure below would prove nothing.
    ASSERT_NE(GetFileAttributesW((L"\\\\?\\UNC\\" + unc.substr(2)).c_str()), INVALID_FILE_ATTRIBUTES);

    const struct {
        const char* name;
        std::wstring path;
        bool found;
    } cases[] = {
        {"a file in the share", unc, true},
        {"a missing file in the share", share.Root() + L"\\missing.pdf", false},
        // Two leading backslashes always mean a server, so a path already in the long form finds nothing.
        {"a long-form local path", L"\\\\?\\" + a_, false},
    };
    for (const auto& c : cases) EXPECT_EQ(comclass::FileExists(c.path), c.found) << c.name;

    EXPECT_EQ(comclass::CollectInputFiles({unc, b_}), 2);
    const Table table = FileTable();
    EXPECT_EQ(table.fullPaths, (std::vector<std::wstring>{unc, b_}));
    EXPECT_EQ(table.fileNames, (std::vector<std::wstring>{L"a3.pdf", L"b2.pdf"}));
}

TEST_F(MergePDFsTest, TheFileTableIsRebuiltOnlyByACallThatKeepsAnItem) {
    engine::FileTable.reset();
    EXPECT_EQ(comclass::CollectInputFiles({L"", L"", L""}), 0);
    EXPECT_FALSE(engine::FileTable.has_value());

    EXPECT_EQ(comclass::CollectInputFiles({a_, b_, c_, a_, b_}), 5);
    EXPECT_EQ(FileTable().fullPaths.size(), 5u);
    EXPECT_EQ(comclass::CollectInputFiles({c_, L"missing", a_}), 2);
    EXPECT_EQ(FileTable().fullPaths, (std::vector<std::wstring>{c_, a_}));
    EXPECT_EQ(comclass::CollectInputFiles({L"missing", L""}), 0);
    EXPECT_EQ(FileTable().fullPaths, (std::vector<std::wstring>{c_, a_}));
}

TEST_F(MergePDFsTest, FewerThanTwoInputsEndTheCallWithOneMessage) {
    engine::FileTable.reset();
    engine::CurrentPassword = runtime::Bstr(std::wstring_view(L"before"));
    const std::wstring output = (scratch_ / L"out.pdf").wstring();
    struct Case {
        const char* name;
        std::wstring list;
        std::optional<size_t> tableSize;  // none: the table stays as the previous case left it
        const wchar_t* password;
    };
    const std::vector<Case> cases = {
        {"one file without a separator", a_, std::nullopt, L"before"},
        {"three commas and nothing else", L",,,", std::nullopt, L"new"},
        {"one file and a comma", a_ + L",", 1, L"new"},
        {"one file and a missing one", a_ + L";" + scratch_.path().wstring() + L"\\missing.pdf", 1, L"new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BSTR list = SysAllocString(c.list.c_str());
        BSTR out = SysAllocString(output.c_str());
        BSTR password = SysAllocString(L"new");
        EXPECT_FALSE(comclass::MergePDFs(list, &out, &password));
        EXPECT_EQ(engine::LogText.Str(), std::wstring(TooFewInputs) + L"\r\n");
        EXPECT_EQ(engine::LastErrorText.Str(), TooFewInputs);
        EXPECT_EQ(engine::CurrentPassword.Str(), c.password);
        if (c.tableSize) {
            EXPECT_EQ(FileTable().fullPaths.size(), *c.tableSize);
        } else {
            EXPECT_FALSE(engine::FileTable.has_value());
        }
        EXPECT_FALSE(fs::exists(output));
        EXPECT_EQ(testing_support::PageTexts(a_), (std::vector<std::string>{"A1", "A2", "A3"}));
        for (BSTR s : {list, out, password}) SysFreeString(s);
    }
}

TEST_F(MergePDFsTest, TheEarlyBoundMethodMergesIntoANewFileOrAppendsToTheFirst) {
    Com<_Fasciler> object = NewFasciler();
    const std::wstring output = (scratch_ / L"merged.pdf").wstring();

    BSTR list = SysAllocString((a_ + L"|" + b_ + L";" + c_).c_str());
    BSTR out = SysAllocString(output.c_str());
    VARIANT_BOOL merged = 0x1234;
    ASSERT_EQ(object->MergePDFs(&list, &out, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, VARIANT_TRUE);
    EXPECT_EQ(std::wstring(list), a_ + L"," + b_ + L"," + c_);
    EXPECT_EQ(std::wstring(out), output);  // read, never written
    EXPECT_EQ(testing_support::PageTexts(output), (std::vector<std::string>{"A1", "A2", "A3", "B1", "B2", "C1"}));
    runtime::Bstr last;
    ASSERT_EQ(object->GetLastError(last.Put()), S_OK);
    EXPECT_NE(last.Str().find(output), std::wstring::npos) << last.Str();

    // An empty output, and a null one, append to the first existing file of the list.
    for (BSTR emptyOutput : {SysAllocString(L""), static_cast<BSTR>(nullptr)}) {
        scratch_.Copy(L"c1.pdf");
        BSTR appendList = SysAllocString((scratch_.path().wstring() + L"\\missing.pdf," + c_ + L"," + b_).c_str());
        merged = VARIANT_FALSE;
        ASSERT_EQ(object->MergePDFs(&appendList, &emptyOutput, nullptr, &merged), S_OK);
        EXPECT_EQ(merged, VARIANT_TRUE) << engine::LogText.Str();
        EXPECT_EQ(testing_support::PageTexts(c_), (std::vector<std::string>{"C1", "B1", "B2"}));
        SysFreeString(appendList);
        SysFreeString(emptyOutput);
    }
    SysFreeString(list);
    SysFreeString(out);

    EXPECT_EQ(object->MergePDFs(nullptr, nullptr, nullptr, &merged), E_POINTER);
}

// A caller may pass one string variable for two parameters (o.MergePDFs s, s). Each parameter is read through
// its pointer at the step that uses it, so after the list is normalised both read the normalised list.
TEST_F(MergePDFsTest, OneVariablePassedTwiceIsReadAfterTheListIsNormalised) {
    fs::current_path(scratch_.path());
    Com<_Fasciler> object = NewFasciler();
    // Freed strings of one size go to a cache that hands them out again, oldest first. A few strings freed
    // beforehand keep the caller's freed string from being handed straight back for the normalised list, so
    // that a read of it after the free shows.
    const auto fillStringCache = [] {
        BSTR spare[4];
        for (BSTR& s : spare) s = SysAllocString(L"0123456789abc");
        for (BSTR s : spare) SysFreeString(s);
    };
    fillStringCache();

    BSTR both = SysAllocString(L"a3.pdf|b2.pdf");
    VARIANT_BOOL merged = VARIANT_FALSE;
    ASSERT_EQ(object->MergePDFs(&both, &both, nullptr, &merged), S_OK);
    EXPECT_EQ(std::wstring(both), L"a3.pdf,b2.pdf");
    // The normalised list names a file of its own, which becomes the output.
    EXPECT_EQ(merged, VARIANT_TRUE) << testing_support::Narrow(engine::LogText.Str());
    EXPECT_EQ(engine::LastErrorText.Str(), L"Successfully saved merged document (5 pages) to a3.pdf,b2.pdf");
    EXPECT_EQ(testing_support::PageTexts(scratch_ / L"a3.pdf,b2.pdf"),
              (std::vector<std::string>{"A1", "A2", "A3", "B1", "B2"}));
    SysFreeString(both);

    BSTR list = SysAllocString(L"a3.pdf;c1.pdf");
    BSTR out = SysAllocString(L"out.pdf");
    fillStringCache();
    ASSERT_EQ(object->MergePDFs(&list, &out, &list, &merged), S_OK);
    EXPECT_EQ(merged, VARIANT_TRUE);
    EXPECT_EQ(engine::CurrentPassword.Str(), L"a3.pdf,c1.pdf");
    SysFreeString(list);
    SysFreeString(out);
}

// An output written another way than the input it names must not empty that input: the call fails and every
// file stays as it was.
TEST_F(MergePDFsTest, AnOutputThatIsOneOfTheInputsLeavesEveryFileAsItWas) {
    Com<_Fasciler> object = NewFasciler();
    std::wstring forward = b_;
    for (wchar_t& ch : forward)
        if (ch == L'\\') ch = L'/';
    BSTR list = SysAllocString((a_ + L"," + b_).c_str());
    BSTR out = SysAllocString(forward.c_str());
    VARIANT_BOOL merged = VARIANT_TRUE;
    ASSERT_EQ(object->MergePDFs(&list, &out, nullptr, &merged), S_OK);
    EXPECT_EQ(merged, VARIANT_FALSE);
    EXPECT_EQ(engine::LastErrorText.Str(), L"Error: The output file " + forward + L" is the input b2.pdf; nothing was written.");
    EXPECT_EQ(testing_support::PageTexts(a_), (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(testing_support::PageTexts(b_), (std::vector<std::string>{"B1", "B2"}));
    SysFreeString(list);
    SysFreeString(out);
}

}  // namespace
