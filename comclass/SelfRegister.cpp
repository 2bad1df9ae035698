#include "SelfRegister.h"

#include <oleauto.h>
#include <olectl.h>

#include <array>
#include <string>

#include "runtime/Bstr.h"
#include "runtime/Owners.h"
#include "runtime/ThisModule.h"

namespace comclass {

namespace {

// Every key below is a path under HKEY_LOCAL_MACHINE that starts with this prefix.
constexpr wchar_t Classes[] = L"SOFTWARE\\Classes\\";
// The type-library marshaler, which serves every dual or automation-compatible interface.
constexpr wchar_t TypeLibMarshaler[] = L"{00020424-0000-0000-C000-000000000046}";
// Used only for dispinterfaces that are not dual (see RegisterInterface).
constexpr wchar_t DispatchMarshaler[] = L"{00020420-0000-0000-C000-000000000046}";

// A braced GUID is 38 characters plus a terminator, which fits the 40-character buffer.
std::wstring GuidText(const GUID& guid) {
    std::array<wchar_t, 40> text{};
    StringFromGUID2(guid, text.data(), static_cast<int>(text.size()));
    return text.data();
}

// Unpadded lowercase hex: major 1 and minor 10 give "1.a".
std::wstring LowerHex(unsigned value) {
    std::array<wchar_t, 16> text{};
    swprintf(text.data(), text.size(), L"%x", value);
    return text.data();
}

// Creates or opens the key and, when a value is given, sets its default value. False when either fails.
bool WriteKey(const std::wstring& path, const std::wstring* value) {
    runtime::UniqueRegistryKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, key.Put(), nullptr) != ERROR_SUCCESS)
        return false;
    if (!value) return true;
    return RegSetValueW(key.Get(), nullptr, REG_SZ, value->c_str(),
                        static_cast<DWORD>(value->size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool WriteKey(const std::wstring& path, const std::wstring& value) { return WriteKey(path, &value); }

bool WriteNamedValue(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    runtime::UniqueRegistryKey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, key.Put(), nullptr) != ERROR_SUCCESS)
        return false;
    // The byte count includes the terminating null.
    return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// RegDeleteKeyW cannot remove a key that still has subkeys, so callers delete children before
// parents.
bool DeleteKey(const std::wstring& path) { return RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str()) == ERROR_SUCCESS; }

struct Documented {
    runtime::Bstr name;
    runtime::Bstr helpString;
};

// Index -1 documents the library itself; any other index documents the type at that position.
HRESULT Document(ITypeLib* library, INT index, Documented& out) {
    return library->GetDocumentation(index, out.name.Put(), out.helpString.Put(), nullptr, nullptr);
}

// The help string when there is one, else the name.
std::wstring Description(const Documented& doc) {
    return doc.helpString.View().empty() ? doc.name.Str() : doc.helpString.Str();
}

// Builds every key path from the library's attributes. library_ is borrowed from SelfRegister's
// ComPtr, which outlives the Registrar.
class Registrar {
public:
    Registrar(ITypeLib* library, const TLIBATTR& attr, std::wstring modulePath, std::wstring libraryName)
        : library_(library),
          modulePath_(std::move(modulePath)),
          libraryName_(std::move(libraryName)),
          libraryId_(GuidText(attr.guid)),
          versionText_(LowerHex(attr.wMajorVerNum) + L"." + LowerHex(attr.wMinorVerNum)),
          versionKey_(std::wstring(Classes) + L"TypeLib\\" + libraryId_ + L"\\" + versionText_) {}

    HRESULT Register(const TLIBATTR& attr, const std::wstring& libraryText) {
        if (!WriteKey(versionKey_, nullptr)) return SELFREG_E_TYPELIB;
        if (!libraryText.empty() && !WriteKey(versionKey_, libraryText)) return SELFREG_E_TYPELIB;
        // The locale part is always 0, whatever the library's own locale.
        if (!WriteKey(versionKey_ + L"\\0\\win32", modulePath_)) return SELFREG_E_TYPELIB;
        // Keeps the three low library flags (restricted, control, hidden) as decimal text: control
        // plus hidden gives "6".
        if (!WriteKey(versionKey_ + L"\\FLAGS", std::to_wstring(attr.wLibFlags & 7))) return SELFREG_E_TYPELIB;
        // Types are walked after the library keys. The first failure stops the walk and leaves
        // earlier entries written.
        return ForEachType(true);
    }

    HRESULT Unregister() {
        // Only the win32 key's deletion decides the result. The later deletions may fail, for
        // example when another version still sits under the library's GUID, and are ignored.
        if (!DeleteKey(versionKey_ + L"\\0\\win32")) return SELFREG_E_CLASS;
        DeleteKey(versionKey_ + L"\\0");
        DeleteKey(versionKey_ + L"\\FLAGS");
        DeleteKey(versionKey_);
        DeleteKey(std::wstring(Classes) + L"TypeLib\\" + libraryId_);
        return ForEachType(false);
    }

private:
    // One pass serves both directions. Only creatable coclasses and dispatch or vtable interfaces
    // are handled; other kinds leave hr as S_OK.
    HRESULT ForEachType(bool registering) {
        const UINT count = library_->GetTypeInfoCount();
        for (UINT i = 0; i < count; ++i) {
            runtime::ComPtr<ITypeInfo> info;
            HRESULT hr = library_->GetTypeInfo(i, info.Put());
            if (FAILED(hr)) return hr;
            TYPEATTR* attr = nullptr;
            hr = info->GetTypeAttr(&attr);
            if (FAILED(hr)) return hr;
            // Copied by value because the attributes are released on the next line.
            const TYPEATTR type = *attr;
            info->ReleaseTypeAttr(attr);
            Documented doc;
            hr = Document(library_, static_cast<INT>(i), doc);
            if (FAILED(hr)) return hr;

            if (type.typekind == TKIND_COCLASS && (type.wTypeFlags & TYPEFLAG_FCANCREATE)) {
                hr = registering ? RegisterClass(type, doc) : UnregisterClass(type, doc);
            } else if (type.typekind == TKIND_DISPATCH || type.typekind == TKIND_INTERFACE) {
                hr = registering ? RegisterInterface(type, doc) : UnregisterInterface(type);
            }
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    std::wstring ClassKey(const TYPEATTR& type) const { return std::wstring(Classes) + L"CLSID\\" + GuidText(type.guid); }
    // For example, library "Lib" and class "Doc" give the ProgID "Lib.Doc".
    std::wstring ProgId(const Documented& doc) const { return libraryName_ + L"." + doc.name.Str(); }
    std::wstring InterfaceKey(const TYPEATTR& type) const {
        return std::wstring(Classes) + L"Interface\\" + GuidText(type.guid);
    }

    HRESULT RegisterClass(const TYPEATTR& type, const Documented& doc) {
        const std::wstring key = ClassKey(type);
        const std::wstring progId = ProgId(doc);
        if (!WriteKey(key, Description(doc))) return SELFREG_E_CLASS;
        if (!WriteKey(key + L"\\InProcServer32", modulePath_)) return SELFREG_E_CLASS;
        if (!WriteKey(key + L"\\Programmable", nullptr)) return SELFREG_E_CLASS;
        // "Both" is set as a named value on the same InProcServer32 key that holds the DLL path.
        if (!WriteNamedValue(key + L"\\InProcServer32", L"ThreadingModel", L"Both")) return SELFREG_E_CLASS;
        if (!WriteKey(key + L"\\ProgID", progId)) return SELFREG_E_CLASS;
        // Maps the ProgID back to the CLSID, so that a lookup by ProgID finds the class.
        if (!WriteKey(std::wstring(Classes) + progId + L"\\CLSID", GuidText(type.guid))) return SELFREG_E_CLASS;
        return S_OK;
    }

    HRESULT UnregisterClass(const TYPEATTR& type, const Documented& doc) {
        const std::wstring key = ClassKey(type);
        // Deepest keys go first and the empty suffix removes the class key last. The first failure
        // stops unregistration before the ProgID keys are touched.
        for (const wchar_t* sub : {L"\\InProcServer32", L"\\Programmable", L"\\ProgID", L""})
            if (!DeleteKey(key + sub)) return SELFREG_E_CLASS;
        const std::wstring progIdKey = std::wstring(Classes) + ProgId(doc);
        DeleteKey(progIdKey + L"\\CLSID");
        DeleteKey(progIdKey);
        return S_OK;
    }

    HRESULT RegisterInterface(const TYPEATTR& type, const Documented& doc) {
        const std::wstring key = InterfaceKey(type);
        // A dual dispatch type and a plain interface both get the type-library marshaler; only a
        // pure dispinterface gets the dispatch one.
        const bool dispatchOnly = type.typekind == TKIND_DISPATCH && !(type.wTypeFlags & TYPEFLAG_FDUAL);
        if (!WriteKey(key, doc.name.Str())) return SELFREG_E_TYPELIB;
        if (!WriteKey(key + L"\\TypeLib", libraryId_)) return SELFREG_E_TYPELIB;
        // "Version" is a sub-key with a default value, not a named value of the TypeLib key.
        if (!WriteKey(key + L"\\TypeLib\\Version", versionText_)) return SELFREG_E_TYPELIB;
        if (!WriteKey(key + L"\\ProxyStubClsid32", dispatchOnly ? DispatchMarshaler : TypeLibMarshaler))
            return SELFREG_E_TYPELIB;
        return S_OK;
    }

    HRESULT UnregisterInterface(const TYPEATTR& type) {
        const std::wstring key = InterfaceKey(type);
        // Version goes before TypeLib because a parent with a subkey cannot be deleted. Failures
        // are ignored, so this always returns S_OK.
        for (const wchar_t* sub : {L"\\TypeLib\\Version", L"\\TypeLib", L"\\ProxyStubClsid32", L""}) DeleteKey(key + sub);
        return S_OK;
    }

    ITypeLib* library_;
    std::wstring modulePath_;
    std::wstring libraryName_;
    std::wstring libraryId_;
    std::wstring versionText_;
    std::wstring versionKey_;
};

}  // namespace

HRESULT SelfRegister(bool registering) {
    // A path longer than the buffer is truncated rather than rejected; only a length of 0 fails.
    std::array<wchar_t, 8191> path{};
    const DWORD length = GetModuleFileNameW(runtime::ThisModule(), path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return E_FAIL;
    const std::wstring modulePath(path.data(), length);

    runtime::ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLib(modulePath.c_str(), library.Put());
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    hr = library->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    const TLIBATTR libraryAttr = *attr;
    library->ReleaseTLibAttr(attr);
    Documented libraryDoc;
    // Gets the library's own name and help string, which supply the ProgID prefix and the
    // library's default value.
    hr = Document(library.Get(), -1, libraryDoc);
    if (FAILED(hr)) return hr;

    Registrar registrar(library.Get(), libraryAttr, modulePath, libraryDoc.name.Str());
    // Registration writes Description, the help string or else the name, as the version key's
    // default value; unregistering needs no text.
    return registering ? registrar.Register(libraryAttr, Description(libraryDoc)) : registrar.Unregister();
}

}  // namespace comclass
