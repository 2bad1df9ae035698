// Late binding by the class's own rules: name lookup, how arguments bind to parameters, how each kind of
// argument reaches a string parameter passed by reference, and what the caller gets back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ComclassTesting.h"
#include "engine/ModuleState.h"

using namespace comclass_tests;

namespace {

// The DISPIDs the class gives its members; the tests pass these to Invoke without looking them up.
constexpr DISPID MergePDFsId = 0x60030000;
constexpr DISPID GetLastErrorId = 0x60030001;
constexpr DISPID GetLogsId = 0x60030002;
// The last-error text MergePDFs leaves when it finds fewer than two input files.
constexpr wchar_t TooFewInputs[] = L"Invalid command: Could not find two or more input files.";
// Put into engine::LogText before a call. If the log still holds it afterwards, Invoke refused the
// call before the method body ran.
constexpr wchar_t Untouched[] = L"(log untouched)";

// Each kind becomes one VARIANT shape in Arguments::Fill.
enum class Kind { ByRefString, NullStringReference, String, ByRefVariant, Integer, Boolean, Null, Missing };

// text is read by the string kinds, number by Integer and Boolean, where any nonzero number means
// True.
struct Arg {
    Kind kind;
    std::wstring text;
    LONG number = 0;
};

// Shorthand for the two common shapes: a BSTR passed by reference, which the callee may replace,
// and a BSTR passed by value.
Arg ByRef(std::wstring text) { return {Kind::ByRefString, std::move(text)}; }
Arg Value(std::wstring text) { return {Kind::String, std::move(text)}; }

// Owns the VARIANTs of one call, and the strings and VARIANTs they refer to.
class Arguments {
public:
    Arguments(const std::vector<Arg>& positional, const std::vector<std::pair<DISPID, Arg>>& named) {
        // Named arguments first, then the positional ones from last to first.
        const size_t total = positional.size() + named.size();
        // All three vectors are sized before any Fill, because Fill stores addresses of elements
        // of strings_ and inner_ in VT_BYREF variants; resizing afterwards would move those
        // elements out from under the pointers.
        variants_.resize(total);
        strings_.resize(total, nullptr);
        inner_.resize(total);
        for (size_t i = 0; i < named.size(); ++i) {
            Fill(i, named[i].second);
            ids_.push_back(named[i].first);
        }
        // Example: one named and two positional arguments give total 3, with the named one in slot
        // 0, positional[1] in slot 1 and positional[0] in slot 2.
        for (size_t i = 0; i < positional.size(); ++i) Fill(total - 1 - i, positional[i]);
        params_.rgvarg = variants_.data();
        params_.cArgs = static_cast<UINT>(total);
        // With no names given, the named-id pointer is null.
        params_.rgdispidNamedArgs = ids_.empty() ? nullptr : ids_.data();
        params_.cNamedArgs = static_cast<UINT>(ids_.size());
    }
    // strings_ holds whatever BSTR the callee wrote back through a reference, so a replaced string
    // is the one freed. Inner variants are cleared through inner_, and only by-value outer
    // variants are cleared directly, so each allocation is released once. SysFreeString accepts
    // the null slots.
    ~Arguments() {
        for (BSTR s : strings_) SysFreeString(s);
        for (VARIANT& v : inner_) VariantClear(&v);
        for (VARIANT& v : variants_)
            if (!(V_VT(&v) & VT_BYREF)) VariantClear(&v);
    }
    DISPPARAMS* Params() { return &params_; }
    // What the positional argument at `position` holds now, as the caller sees it.
    std::wstring PositionalText(size_t position) const {
        // Positional arguments sit at the end in reverse order, so position 0 is the last slot
        // whatever the number of named arguments; a null BSTR reads as empty text.
        const VARIANT& v = variants_[variants_.size() - 1 - position];
        if (V_VT(&v) == (VT_BSTR | VT_BYREF)) return *V_BSTRREF(&v) ? *V_BSTRREF(&v) : L"";
        if (V_VT(&v) == VT_BSTR) return V_BSTR(&v) ? V_BSTR(&v) : L"";
        if (V_VT(&v) == (VT_VARIANT | VT_BYREF)) return V_BSTR(V_VARIANTREF(&v));
        return L"(not a string)";
    }

private:
    void Fill(size_t i, const Arg& arg) {
        VARIANT& v = variants_[i];
        // The variant starts as VT_EMPTY, so a kind with no case stays empty.
        VariantInit(&v);
        switch (arg.kind) {
            case Kind::ByRefString:
                strings_[i] = SysAllocString(arg.text.c_str());
                V_VT(&v) = VT_BSTR | VT_BYREF;
                V_BSTRREF(&v) = &strings_[i];
                break;
            case Kind::NullStringReference:
                V_VT(&v) = VT_BSTR | VT_BYREF;
                // A by-reference string whose pointer is itself null.
                V_BSTRREF(&v) = nullptr;
                break;
            case Kind::String:
                V_VT(&v) = VT_BSTR;
                V_BSTR(&v) = SysAllocString(arg.text.c_str());
                break;
            case Kind::ByRefVariant:
                VariantInit(&inner_[i]);
                V_VT(&inner_[i]) = VT_BSTR;
                // The inner variant owns the BSTR; the outer variant only points at inner_[i].
                V_BSTR(&inner_[i]) = SysAllocString(arg.text.c_str());
                V_VT(&v) = VT_VARIANT | VT_BYREF;
                V_VARIANTREF(&v) = &inner_[i];
                break;
            case Kind::Integer:
                V_VT(&v) = VT_I4;
                V_I4(&v) = arg.number;
                break;
            case Kind::Boolean:
                V_VT(&v) = VT_BOOL;
                V_BOOL(&v) = arg.number ? VARIANT_TRUE : VARIANT_FALSE;
                break;
            case Kind::Null:
                V_VT(&v) = VT_NULL;
                break;
            case Kind::Missing:
                V_VT(&v) = VT_ERROR;
                // VT_ERROR holding DISP_E_PARAMNOTFOUND is how IDispatch callers mark an optional
                // argument as omitted.
                V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
                break;
        }
    }

    std::vector<VARIANT> variants_;
    std::vector<BSTR> strings_;
    std::vector<VARIANT> inner_;
    std::vector<DISPID> ids_;
    // params_ points into variants_ and ids_ of this same object.
    DISPPARAMS params_{};
};

class InvokeTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test.
    static void SetUpTestSuite() { FindPdfiumInBin(); }
    void SetUp() override {
        object_ = NewFasciler();
        dispatch_ = As<IDispatch>(object_, IID_IDispatch);
        engine::LogText = runtime::Bstr(Untouched);
    }
    // Replaces {a3}, {b2}, {c1} and {out} by paths in the scratch folder.
    std::wstring Expand(std::wstring text) const {
        // Every occurrence of each key is replaced, {aes} included, so L"{a3}|{b2}" becomes two
        // scratch paths joined by the bar.
        for (const auto& [key, name] : {std::pair{L"{a3}", L"a3.pdf"}, {L"{b2}", L"b2.pdf"}, {L"{c1}", L"c1.pdf"},
                                        {L"{aes}", L"b2_aes256.pdf"}, {L"{out}", L"out.pdf"}}) {
            for (size_t at; (at = text.find(key)) != std::wstring::npos;)
                text.replace(at, std::wcslen(key), (scratch_ / name).wstring());
        }
        return text;
    }
    // Only the text is expanded; the kind and number are kept.
    Arg Expand(Arg arg) const {
        arg.text = Expand(arg.text);
        return arg;
    }

    Com<_Fasciler> object_;
    Com<IDispatch> dispatch_;
    testing_support::ScratchFolder scratch_;
};

// One MergePDFs call made through Invoke, and what it must leave behind; an empty optional skips
// its check.
struct InvokeCase {
    const char* name;
    std::vector<Arg> positional;
    std::vector<std::pair<DISPID, Arg>> named;
    HRESULT expected;
    bool called;                              // the method ran (the log was reset)
    std::optional<std::wstring> listAfter;    // the caller's first argument afterwards
    std::optional<bool> merged;               // the Boolean result
    std::vector<std::string> outputPages;     // pages of out.pdf when a merge into it is expected
    std::vector<std::string> firstFilePages;  // pages of a3.pdf afterwards (the append target)
};

TEST_F(InvokeTest, MergePDFsBindsItsArgumentsByTheClassRules) {
    const std::vector<std::string> a3 = {"A1", "A2", "A3"};
    const std::vector<std::string> merged = {"A1", "A2", "A3", "B1", "B2"};
    // Only a string passed by reference gets the separators ; and | rewritten as commas, as in
    // x;y|z becoming x,y,z. Named ids 1 and 2 are the output and the password, and 3 names no
    // parameter. A by-reference variant in any position is refused before the method runs, so
    // nothing is written back. An omitted output appends to a3.pdf.
    const std::vector<InvokeCase> cases = {
        {"reference to a string is written back", {ByRef(L"x;y|z")}, {}, S_OK, true, L"x,y,z", false, {}, a3},
        {"string value is converted and not written back", {Value(L"x;y")}, {}, S_OK, true, L"x;y", false, {}, a3},
        {"reference to a variant is refused", {{Kind::ByRefVariant, L"x;y"}}, {}, DISP_E_TYPEMISMATCH, false, L"x;y",
         {}, {}, a3},
        {"a number becomes its digits", {{Kind::Integer, L"", 123}}, {}, S_OK, true, {}, false, {}, a3},
        {"a Boolean becomes its word", {{Kind::Boolean, L"", 0}}, {}, S_OK, true, {}, false, {}, a3},
        {"null cannot become a string", {{Kind::Null, L""}}, {}, DISP_E_TYPEMISMATCH, false, {}, {}, {}, a3},
        {"no argument at all", {}, {}, DISP_E_PARAMNOTOPTIONAL, false, {}, {}, {}, a3},
        {"the list marked as omitted", {{Kind::Missing, L""}}, {}, DISP_E_PARAMNOTOPTIONAL, false, {}, {}, {}, a3},
        {"four positional arguments", {ByRef(L"x"), Value(L""), Value(L""), Value(L"")}, {}, DISP_E_BADPARAMCOUNT,
         false, L"x", {}, {}, a3},
        {"a named argument of no parameter", {ByRef(L"x")}, {{3, Value(L"")}}, DISP_E_UNKNOWNNAME, false, L"x", {},
         {}, a3},
        {"a wrong reference in a later parameter", {ByRef(L"x;y"), {Kind::ByRefVariant, L"{out}"}}, {},
         DISP_E_TYPEMISMATCH, false, L"x;y", {}, {}, a3},
        {"the output by position", {ByRef(L"{a3};{b2}"), Value(L"{out}")}, {}, S_OK, true, L"{a3},{b2}", true,
         merged, a3},
        {"the output by name, as a reference that is not written", {Value(L"{a3}|{b2}")}, {{1, ByRef(L"{out}")}},
         S_OK, true, L"{a3}|{b2}", true, merged, a3},
        {"the password by name", {Value(L"{a3},{aes}")}, {{2, Value(L"secret")}, {1, Value(L"{out}")}}, S_OK, true,
         {}, true, merged, a3},
        {"an omitted output appends to the first file", {Value(L"{a3},{b2}")}, {}, S_OK, true, {}, true, {},
         merged},
        {"an output marked as omitted appends too", {Value(L"{a3},{b2}"), {Kind::Missing, L""}}, {}, S_OK, true, {},
         true, {}, merged},
    };
    for (const InvokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Inputs are copied fresh and out.pdf is removed for each case, so a merge or append in
        // one case cannot affect the next, and the presence of out.pdf shows this case wrote it.
        scratch_.Copy(L"a3.pdf");
        scratch_.Copy(L"b2.pdf");
        scratch_.Copy(L"b2_aes256.pdf");
        std::filesystem::remove(scratch_ / L"out.pdf");
        engine::LogText = runtime::Bstr(Untouched);

        std::vector<Arg> positional;
        for (const Arg& a : c.positional) positional.push_back(Expand(a));
        std::vector<std::pair<DISPID, Arg>> named;
        for (const auto& [id, a] : c.named) named.emplace_back(id, Expand(a));
        Arguments arguments(positional, named);
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        const HRESULT hr = dispatch_->Invoke(MergePDFsId, IID_NULL, 0, DISPATCH_METHOD, arguments.Params(), &result,
                                             &exception, nullptr);
        EXPECT_EQ(hr, c.expected);
        // The log differs from the marker only when the method ran, even if it then reported a
        // failure.
        EXPECT_EQ(engine::LogText.Str() != Untouched, c.called) << engine::LogText.Str();
        if (c.listAfter) {
            // The expected list is expanded as well, so the scratch paths compare equal.
            EXPECT_EQ(arguments.PositionalText(0), Expand(*c.listAfter));
        }
        if (c.merged) {
            EXPECT_EQ(V_VT(&result), VT_BOOL);
            EXPECT_EQ(V_BOOL(&result), *c.merged ? VARIANT_TRUE : VARIANT_FALSE) << engine::LogText.Str();
            // A false result together with S_OK means the method ran and found too few inputs.
            if (!*c.merged) {
                EXPECT_EQ(engine::LastErrorText.Str(), TooFewInputs);
            }
        } else {
            // When no Boolean result is expected, the result must stay VT_EMPTY.
            EXPECT_EQ(V_VT(&result), VT_EMPTY);
        }
        if (!c.outputPages.empty()) {
            EXPECT_EQ(testing_support::PageTexts(scratch_ / L"out.pdf"), c.outputPages);
        } else {
            // A case with no expected output pages requires that out.pdf was not created at all.
            EXPECT_FALSE(std::filesystem::exists(scratch_ / L"out.pdf"));
        }
        // Checked in every case: a3.pdf keeps its three pages unless the output was omitted, in
        // which case b2's pages are appended to it.
        EXPECT_EQ(testing_support::PageTexts(scratch_ / L"a3.pdf"), c.firstFilePages);
        VariantClear(&result);
    }
}

// What the method receives is observable through the password, which it keeps as the current password once the
// list holds a comma: each kind of value must arrive as the text the conversion gives it.
TEST_F(InvokeTest, ValuesAndDefaultsArriveAsTheirTexts) {
    struct Case {
        const char* name;
        std::vector<Arg> positional;  // after the list and the output
        std::wstring password;
    };
    const std::vector<Case> cases = {
        {"True becomes its word", {{Kind::Boolean, L"", 1}}, L"True"},
        {"False becomes its word", {{Kind::Boolean, L"", 0}}, L"False"},
        {"a number becomes its digits", {{Kind::Integer, L"", 123}}, L"123"},
        {"a negative number keeps its sign", {{Kind::Integer, L"", -5}}, L"-5"},
        {"a string value as it is", {Value(L"pw")}, L"pw"},
        {"a reference to a string as it is", {ByRef(L"pw")}, L"pw"},
        {"left out: the declared default", {}, L""},
        {"marked as omitted: the declared default", {{Kind::Missing, L""}}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list contains a comma but names no existing files; the output is an empty string
        // value, and the password follows in third position.
        std::vector<Arg> positional = {Value(L"no-such-1,no-such-2"), Value(L"")};
        positional.insert(positional.end(), c.positional.begin(), c.positional.end());
        Arguments arguments(positional, {});
        // Reset to a null string, so a null afterwards would mean the password was never set, and
        // an empty text means the default arrived.
        engine::CurrentPassword = runtime::Bstr();
        VARIANT result;
        VariantInit(&result);
        ASSERT_EQ(dispatch_->Invoke(MergePDFsId, IID_NULL, 0, DISPATCH_METHOD, arguments.Params(), &result, nullptr,
                                    nullptr),
                  S_OK);
        EXPECT_EQ(V_VT(&result), VT_BOOL);
        EXPECT_FALSE(engine::CurrentPassword.IsNull()) << "the default is an empty text, not a null string";
        EXPECT_EQ(engine::CurrentPassword.Str(), c.password);
    }
}

TEST_F(InvokeTest, TheResultGoesToTheCallerOrIsDropped) {
    // With a null result pointer the method still runs, as the last-error text shows, and its
    // Boolean is dropped.
    Arguments list({Value(L"no-comma")}, {});
    EXPECT_EQ(dispatch_->Invoke(MergePDFsId, IID_NULL, 0, DISPATCH_METHOD, list.Params(), nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(engine::LastErrorText.Str(), TooFewInputs);

    // A property get calls a member like a method; both text members hand over a string the caller owns.
    for (const auto& [id, flags, expected] :
         {std::tuple{GetLogsId, WORD(DISPATCH_PROPERTYGET), std::wstring(TooFewInputs) + L"\r\n"},
          std::tuple{GetLastErrorId, WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET), std::wstring(TooFewInputs)}}) {
        VARIANT result;
        VariantInit(&result);
        DISPPARAMS none{};
        EXPECT_EQ(dispatch_->Invoke(id, IID_NULL, 0, flags, &none, &result, nullptr, nullptr), S_OK);
        ASSERT_EQ(V_VT(&result), VT_BSTR);
        EXPECT_EQ(std::wstring(V_BSTR(&result)), expected);
        // The caller owns the returned BSTR and frees it here.
        VariantClear(&result);
    }
}

TEST_F(InvokeTest, UnknownMembersAndRequestsAreRefused) {
    struct Case {
        DISPID id;
        WORD flags;
        HRESULT expected;
    };
    // DISPID_UNKNOWN gives E_FAIL, while an unknown member id, DISPID_VALUE and a property put all
    // give DISP_E_MEMBERNOTFOUND. 0x60030004 lies just past the four ids used in this file.
    for (const Case& c : {Case{DISPID_UNKNOWN, DISPATCH_METHOD, E_FAIL}, Case{DISPID_VALUE, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND},
                          Case{0x60030004, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND},
                          Case{GetLogsId, DISPATCH_PROPERTYPUT, DISP_E_MEMBERNOTFOUND}}) {
        SCOPED_TRACE(c.id);
        DISPPARAMS none{};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(dispatch_->Invoke(c.id, IID_NULL, 0, c.flags, &none, &result, nullptr, nullptr), c.expected);
        EXPECT_EQ(V_VT(&result), VT_EMPTY);
    }
}

// Only MergePDFs counts its positional arguments; the members without parameters take none and ignore what they
// are given, whatever its type.
TEST_F(InvokeTest, MembersWithoutParametersIgnoreSurplusArguments) {
    // Both texts are set directly, so the returned strings must come from the shared engine state.
    engine::LogText = runtime::Bstr(L"the log");
    engine::LastErrorText = runtime::Bstr(L"the last line");
    struct Case {
        DISPID id;
        std::vector<Arg> surplus;
        std::wstring expected;
    };
    // GetLastError is given a by-reference variant and a null string reference, shapes MergePDFs
    // refuses, to show that surplus arguments are never inspected.
    for (const Case& c : {Case{GetLogsId, {Value(L"surplus")}, L"the log"},
                          Case{GetLastErrorId, {{Kind::ByRefVariant, L"x"}, {Kind::NullStringReference, L""}},
                               L"the last line"}}) {
        SCOPED_TRACE(c.id);
        Arguments extra(c.surplus, {});
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(dispatch_->Invoke(c.id, IID_NULL, 0, DISPATCH_METHOD, extra.Params(), &result, nullptr, nullptr),
                  S_OK);
        ASSERT_EQ(V_VT(&result), VT_BSTR);
        EXPECT_EQ(std::wstring(V_BSTR(&result)), c.expected);
        VariantClear(&result);
    }
}

// Every failed call carries its own error information or none: neither the exception information nor the
// thread's error object may describe an earlier, unrelated error.
TEST_F(InvokeTest, AFailedCallCarriesItsOwnErrorInformationOrNone) {
    struct Case {
        const char* name;
        DISPID id;
        std::vector<Arg> positional;
        HRESULT expected;  // with an exception-information structure
        HRESULT scode;     // the failure it reports, when it reports one
    };
    const std::vector<Case> cases = {
        {"a null reference to the list", MergePDFsId, {{Kind::NullStringReference, L""}}, DISP_E_EXCEPTION, E_POINTER},
        {"a reference to a variant", MergePDFsId, {{Kind::ByRefVariant, L"x,y"}}, DISP_E_TYPEMISMATCH, S_OK},
        {"no list", MergePDFsId, {}, DISP_E_PARAMNOTOPTIONAL, S_OK},
        {"too many arguments", MergePDFsId, {ByRef(L"x"), Value(L""), Value(L""), Value(L"")}, DISP_E_BADPARAMCOUNT,
         S_OK},
        {"no such member", 0x60030009, {}, DISP_E_MEMBERNOTFOUND, S_OK},
        {"the unknown DISPID", DISPID_UNKNOWN, {}, E_FAIL, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs with and without an EXCEPINFO.
        for (const bool withExcepinfo : {true, false}) {
            SCOPED_TRACE(withExcepinfo ? "with exception information" : "without exception information");
            LeaveAnUnrelatedError();
            Arguments arguments(c.positional, {});
            EXCEPINFO exception{};
            const HRESULT hr = dispatch_->Invoke(c.id, IID_NULL, 0, DISPATCH_METHOD, arguments.Params(), nullptr,
                                                 withExcepinfo ? &exception : nullptr, nullptr);
            // Only the null list reference fails inside the method. With an EXCEPINFO it comes
            // back as DISP_E_EXCEPTION carrying E_POINTER in scode; without one, Invoke returns
            // E_POINTER itself. The other cases fail while binding and return the same code either
            // way.
            EXPECT_EQ(hr, withExcepinfo || c.expected != DISP_E_EXCEPTION ? c.expected : c.scode);
            if (hr == DISP_E_EXCEPTION) {
                EXPECT_EQ(exception.scode, c.scode);
                ASSERT_NE(exception.bstrDescription, nullptr);
                EXPECT_NE(std::wstring(exception.bstrDescription), UnrelatedErrorText);
            } else {
                // A failure that is not DISP_E_EXCEPTION writes no description.
                EXPECT_EQ(exception.bstrDescription, nullptr);
            }
            // The thread's error object is checked on both paths as well.
            EXPECT_NE(TakeErrorInfo().description, UnrelatedErrorText);
            // Freed on every path; the null fields are accepted.
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrHelpFile);
        }
    }
}

struct NamesCase {
    std::vector<const wchar_t*> names;
    HRESULT expected;
    std::vector<DISPID> ids;
};

TEST_F(InvokeTest, NamesMatchWithoutRegardToAsciiCaseOnly) {
    // Only ASCII case is folded: a trailing space, a full-width M and names that are not members
    // all fail. After the member name, parameter names map to 0, 1 and 2. A name that fails gets
    // DISPID_UNKNOWN, while the names before it keep their ids. GetLogs has no parameters, so a
    // parameter name after it fails.
    const std::vector<NamesCase> cases = {
        {{L"MergePDFs"}, S_OK, {MergePDFsId}},
        {{L"mergepdfs"}, S_OK, {MergePDFsId}},
        {{L"MERGEPDFS"}, S_OK, {MergePDFsId}},
        {{L"getlasterror"}, S_OK, {GetLastErrorId}},
        {{L"About"}, S_OK, {0x60030003}},
        {{L"MergePDFs", L"outputpdf", L"PASSWORD"}, S_OK, {MergePDFsId, 1, 2}},
        {{L"MergePDFs", L"PassWord", L"CSPDFFileNames"}, S_OK, {MergePDFsId, 2, 0}},
        {{L"MergePDF"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{L"MergePDFs "}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{L"\xFF2D" L"ergePDFs"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},  // a full-width M
        {{L"FileExists"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{L"CollectInputFiles"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
        {{L"MergePDFs", L"OutputPDF", L"Nope"}, DISP_E_UNKNOWNNAME, {MergePDFsId, 1, DISPID_UNKNOWN}},
        // A parameter answers one name only.
        {{L"MergePDFs", L"password", L"PASSWORD"}, DISP_E_UNKNOWNNAME, {MergePDFsId, 2, DISPID_UNKNOWN}},
        {{L"GetLogs", L"CSPDFFileNames"}, DISP_E_UNKNOWNNAME, {GetLogsId, DISPID_UNKNOWN}},
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(testing_support::Narrow(c.names[0]) + " with " + std::to_string(c.names.size()) + " names");
        // Every slot starts at a value that no result uses, so comparing ids shows that each slot
        // was written, including the slots of names that failed.
        std::vector<DISPID> ids(c.names.size(), static_cast<DISPID>(0xdeadbeef));
        std::vector<LPOLESTR> names;
        for (const wchar_t* n : c.names) names.push_back(const_cast<LPOLESTR>(n));
        EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()), 0x0407, ids.data()),
                  c.expected);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(InvokeTest, NamedArgumentsFoundByNameReachTheirParameters) {
    // Mixed-case names are looked up, and the ids that come back are used directly as the member
    // id and the named-argument ids.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"mergepdfs"), const_cast<LPOLESTR>(L"OUTPUTPDF"),
                        const_cast<LPOLESTR>(L"cspdffilenames")};
    DISPID ids[3] = {};
    ASSERT_EQ(dispatch_->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
    scratch_.Copy(L"c1.pdf");
    scratch_.Copy(L"b2.pdf");
    // Everything named: no positional argument at all.
    Arguments arguments({}, {{ids[1], Value(Expand(L"{out}"))}, {ids[2], ByRef(Expand(L"{c1}|{b2}"))}});
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(dispatch_->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, arguments.Params(), &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(V_BOOL(&result), VARIANT_TRUE) << engine::LogText.Str();
    EXPECT_EQ(testing_support::PageTexts(scratch_ / L"out.pdf"), (std::vector<std::string>{"C1", "B1", "B2"}));
}

}  // namespace
