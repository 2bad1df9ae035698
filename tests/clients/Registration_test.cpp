// Self-registration as regsvr32 does it, checked through the registry API: the exact keys and values, a
// second registration, removal, a second removal, a foreign sub-key, and a copy registered from elsewhere.
// Leaves the build's DLL registered, as the other client tests expect.
#include <gtest/gtest.h>
#include <windows.h>
#include <olectl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TevraFascilo.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// StringFromGUID2 writes the braced form, 38 characters plus a terminator, which fits in 40.
std::wstring GuidText(const GUID& guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// These are the braced GUID texts of the library, the class and the interface. V_ is the key of
// the library's version 1.0, and every path here is relative to HKEY_LOCAL_MACHINE.
const std::wstring L_ = GuidText(LIBID_TevraFascilo);
const std::wstring C_ = GuidText(CLSID_Fasciler);
const std::wstring I_ = GuidText(IID__Fasciler);
const std::wstring V_ = L"SOFTWARE\\Classes\\TypeLib\\" + L_ + L"\\1.0";
const std::wstring ClassKey = L"SOFTWARE\\Classes\\CLSID\\" + C_;
const std::wstring ProgIdKey = L"SOFTWARE\\Classes\\TevraFascilo.Fasciler";
const std::wstring InterfaceKey = L"SOFTWARE\\Classes\\Interface\\" + I_;

// True only when the key can be opened for reading; any other failure, such as no access, also
// reads as absent.
bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A value of a key as text: nullopt when the key or the value is missing.
std::optional<std::wstring> Value(const std::wstring& path, const wchar_t* name = nullptr) {
    // The size passed leaves the last, zeroed character of the buffer out of reach, so the text
    // stays terminated. A key that exists with no default value also gives nullopt, which the
    // checks below use to tell such keys apart.
    wchar_t data[1024] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_ANY, &type, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Every value registration writes is expected to be a plain string.
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << testing_support::Narrow(path);
    return std::wstring(data);
}

// The bin folder sits two levels above the test program's folder.
fs::path BuiltDll() { return testing_support::ProgramFolder().parent_path().parent_path() / L"bin" / L"TevraFascilo.dll"; }

// regsvr32 of this architecture, silent; its exit code.
DWORD Regsvr32(const std::wstring& arguments) {
    // /s keeps regsvr32 from showing message boxes that would block the test.
    std::wstring command = L"regsvr32.exe /s " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // The wait is at most a minute. If the process is still running, GetExitCodeProcess gives
    // STILL_ACTIVE. If it never started, the code stays 0xFFFFFFFF. Both are nonzero, so a test
    // expecting 0 fails either way.
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// The server's own export, for the HRESULTs that regsvr32 does not pass on.
HRESULT CallExport(const fs::path& dll, const char* name) {
    // The DLL is loaded by the given path. A missing export gives E_UNEXPECTED rather than a call
    // through null.
    HMODULE module = LoadLibraryW(dll.c_str());
    EXPECT_NE(module, nullptr);
    auto entry = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return entry ? entry() : E_UNEXPECTED;
}

// Checks every value registration writes. The given path is the full DLL path, recorded both as
// the in-process server and as the library's win32 file. No 409 locale key may exist, and the
// Programmable and ProgID keys must exist with no default value.
void ExpectRegisteredAt(const std::wstring& path) {
    EXPECT_EQ(Value(V_), L"TevraTevraFasciler 32 bit ActiveX tool to merge PDF files");
    EXPECT_EQ(Value(V_ + L"\\0\\win32"), path);
    EXPECT_EQ(Value(V_ + L"\\FLAGS"), L"0");
    EXPECT_FALSE(KeyExists(V_ + L"\\409"));
    EXPECT_EQ(Value(ClassKey), L"Fasciler");
    EXPECT_EQ(Value(ClassKey + L"\\InProcServer32"), path);
    EXPECT_EQ(Value(ClassKey + L"\\InProcServer32", L"ThreadingModel"), L"Both");
    EXPECT_TRUE(KeyExists(ClassKey + L"\\Programmable"));
    EXPECT_EQ(Value(ClassKey + L"\\Programmable"), std::nullopt);
    EXPECT_EQ(Value(ClassKey + L"\\ProgID"), L"TevraFascilo.Fasciler");
    EXPECT_EQ(Value(ProgIdKey + L"\\CLSID"), C_);
    EXPECT_TRUE(KeyExists(ProgIdKey));
    EXPECT_EQ(Value(ProgIdKey), std::nullopt);
    EXPECT_EQ(Value(InterfaceKey), L"_Fasciler");
    EXPECT_EQ(Value(InterfaceKey + L"\\TypeLib"), L_);
    EXPECT_EQ(Value(InterfaceKey + L"\\TypeLib\\Version"), L"1.0");
    // Version is a sub-key with a default value, not a named value of the TypeLib key.
    EXPECT_EQ(Value(InterfaceKey + L"\\TypeLib", L"Version"), std::nullopt);
    EXPECT_EQ(Value(InterfaceKey + L"\\ProxyStubClsid32"), L"{00020424-0000-0000-C000-000000000046}");
}

// Every key registration creates, including the library's own GUID key above its version key.
// After a full removal none of them may remain.
const std::vector<std::wstring> AllKeys = {
    V_, V_ + L"\\0", V_ + L"\\0\\win32", V_ + L"\\FLAGS", L"SOFTWARE\\Classes\\TypeLib\\" + L_,
    ClassKey, ClassKey + L"\\InProcServer32", ClassKey + L"\\Programmable", ClassKey + L"\\ProgID",
    ProgIdKey, ProgIdKey + L"\\CLSID", InterfaceKey, InterfaceKey + L"\\TypeLib",
    InterfaceKey + L"\\TypeLib\\Version", InterfaceKey + L"\\ProxyStubClsid32"};

class RegistrationTest : public ::testing::Test {
protected:
    // After every test the build's DLL is registered again, which restores the paths that a
    // removal or a copy's registration changed, for the other client tests.
    void TearDown() override { EXPECT_EQ(Regsvr32(L"\"" + BuiltDll().wstring() + L"\""), 0u); }
};

TEST_F(RegistrationTest, RegistersTheExactKeysAndRemovesThemAgain) {
    const std::wstring dll = BuiltDll().wstring();
    ASSERT_EQ(Regsvr32(L"\"" + dll + L"\""), 0u);
    ExpectRegisteredAt(dll);
    // A second registration over the existing keys succeeds and leaves the same values.
    ASSERT_EQ(Regsvr32(L"\"" + dll + L"\""), 0u);
    ExpectRegisteredAt(dll);

    ASSERT_EQ(Regsvr32(L"/u \"" + dll + L"\""), 0u);
    for (const std::wstring& key : AllKeys) EXPECT_FALSE(KeyExists(key)) << testing_support::Narrow(key);

    // Nothing left to remove: the first step fails and nothing changes.
    EXPECT_EQ(CallExport(BuiltDll(), "DllUnregisterServer"), SELFREG_E_CLASS);
    // regsvr32 passes the failure on only as a nonzero exit code.
    EXPECT_NE(Regsvr32(L"/u \"" + dll + L"\""), 0u);
}

// With a foreign sub-key present, removal deletes the library key and the class's own sub-keys,
// then fails to delete the class key and returns SELFREG_E_CLASS. The ProgID and interface keys,
// which would come later, are left in place.
TEST_F(RegistrationTest, AForeignSubKeyStopsTheRemovalAtTheClassKey) {
    const std::wstring dll = BuiltDll().wstring();
    ASSERT_EQ(Regsvr32(L"\"" + dll + L"\""), 0u);
    HKEY foreign = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (ClassKey + L"\\Foreign").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &foreign, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(foreign);

    EXPECT_EQ(CallExport(BuiltDll(), "DllUnregisterServer"), SELFREG_E_CLASS);
    EXPECT_FALSE(KeyExists(V_));
    for (const wchar_t* gone : {L"\\InProcServer32", L"\\Programmable", L"\\ProgID"})
        EXPECT_FALSE(KeyExists(ClassKey + gone));
    for (const std::wstring& stays : {ClassKey, ProgIdKey + L"\\CLSID", InterfaceKey + L"\\TypeLib\\Version",
                                      InterfaceKey + L"\\ProxyStubClsid32"})
        EXPECT_TRUE(KeyExists(stays)) << testing_support::Narrow(stays);

    // The foreign key is removed so that the re-registration in TearDown starts from the usual
    // keys.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (ClassKey + L"\\Foreign").c_str()), ERROR_SUCCESS);
}

// The copy lives in a scratch folder. Registration must record the copy's path in both places, and
// TearDown points them back at the build's DLL.
TEST_F(RegistrationTest, ACopyFromAnotherFolderRecordsItsOwnPath) {
    testing_support::ScratchFolder scratch;
    const fs::path copy = scratch / L"TevraFascilo.dll";
    fs::copy_file(BuiltDll(), copy);
    ASSERT_EQ(Regsvr32(L"\"" + copy.wstring() + L"\""), 0u);
    EXPECT_EQ(Value(ClassKey + L"\\InProcServer32"), copy.wstring());
    EXPECT_EQ(Value(V_ + L"\\0\\win32"), copy.wstring());
}

}  // namespace
