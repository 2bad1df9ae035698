/*
 * Implements the About form as a reference-counted COM object. Creation stores a new instance, and
 * then LoadAboutDesign builds the controls from the design, binds each member by name and wires
 * the load and click handlers to the version line, the web-page openers and closing. The last
 * Release destroys the object, and its destructor first cuts those handlers and drops the members.
 * Both creators hand a reference to their target before loading the design, so a load that raises
 * leaves the target holding the object.
 */
#include "AboutMe.h"

#include <string>
#include <utility>

#include "AboutBox.h"
#include "AboutLinks.h"
#include "AboutMeDesign.h"
#include "ShellExecuteW.h"
#include "Version.h"
#include "runtime/QueryInterface.h"

namespace about {

// {7AB3EC46-6A49-4232-B7F3-2D9EC4609D93}
const CLSID CLSID_AboutMe = {0x7ab3ec46, 0x6a49, 0x4232, {0xb7, 0xf3, 0x2d, 0x9e, 0xc4, 0x60, 0x9d, 0x93}};

HRESULT STDMETHODCALLTYPE AboutMe::QueryInterface(REFIID iid, void** object) {
    // Only IUnknown is answered; any other interface id gets the helper's refusal.
    return runtime::QueryInterfaceFrom(iid, object, {{IID_IUnknown, this}});
}

ULONG STDMETHODCALLTYPE AboutMe::AddRef() { return references_.Add(); }

ULONG STDMETHODCALLTYPE AboutMe::Release() { return references_.Release(this); }

AboutMe::~AboutMe() { ReleaseAboutControls(); }

void AboutMe::LoadAboutDesign() {
    LoadDesign(AboutMeDesign());
    MakerLinkImage = Control<runtime::Image>(L"MakerLinkImage");
    SourceProjectLink = Control<runtime::Label>(L"SourceProjectLink");
    InertLabel = Control<runtime::Label>(L"InertLabel");
    InfoLabel1 = Control<runtime::Label>(L"InfoLabel1");
    CloseButton = Control<runtime::CommandButton>(L"CloseButton");
    VersionLabel = Control<runtime::Label>(L"VersionLabel");
    InfoLabel2 = Control<runtime::Label>(L"InfoLabel2");
    PdfiumLink = Control<runtime::Label>(L"PdfiumLink");

    LoadEvent = [this] { ShowVersionLine(); };
    MakerLinkImage->Click = [this] { OpenMakerSite(); };
    SourceProjectLink->Click = [this] { OpenSourceProjectPage(); };
    CloseButton->Click = [this] { CloseAboutBox(); };
    PdfiumLink->Click = [this] { OpenPdfiumBinariesPage(); };
}

// The handlers capture this, so each Click is cleared before its pointer is dropped: a control
// still kept alive by another owner can then no longer call into the destroyed form.
void AboutMe::ReleaseAboutControls() noexcept {
    LoadEvent = nullptr;
    auto release = [](auto& member) {
        if (member) member->Click = nullptr;
        member.reset();
    };
    release(MakerLinkImage);
    release(SourceProjectLink);
    release(InertLabel);
    release(InfoLabel1);
    release(CloseButton);
    release(VersionLabel);
    release(InfoLabel2);
    release(PdfiumLink);
}

void AboutMe::ShowVersionLine() {
    // Plain decimal digits, a minus sign for a negative number and no grouping.
    VersionLabel->SetCaption(L"Version : " + std::to_wstring(VersionMajor()) + L"." + std::to_wstring(VersionMinor()) +
                             L"." + std::to_wstring(VersionBuild()) + L"." + std::to_wstring(VersionRevision()));
}

namespace {
// The shell's result is not examined: with no program for web pages nothing opens, and the box stays open.
// Both empty strings are real empty texts, not null pointers.
void OpenWebPage(const wchar_t* address) { ShellExecuteW(nullptr, L"open", address, L"", L"", SW_SHOWMAXIMIZED); }
}  // namespace

void AboutMe::OpenMakerSite() { OpenWebPage(MakerSiteAddress); }
void AboutMe::OpenSourceProjectPage() { OpenWebPage(SourceProjectAddress); }
void AboutMe::OpenPdfiumBinariesPage() { OpenWebPage(PdfiumBinariesAddress); }

void AboutMe::CloseAboutBox() { Unload(); }

void CreateAboutMe(AboutMeRef& target) {
    AboutMeRef own = AboutMeRef::Attach(new AboutMe);
    // target now holds its own reference, so when own goes at scope end, normally or because the
    // load raised, target keeps the object.
    target = own;
    own->LoadAboutDesign();
}

HRESULT CreateAboutMe(IUnknown** target) {
    if (!target) return E_POINTER;
    auto* object = new (std::nothrow) AboutMe;
    if (!object) return E_OUTOFMEMORY;
    AboutMeRef own = AboutMeRef::Attach(object);
    // There are two references now: own's, dropped at scope end even when the design load raises,
    // and the one handed to *target, which survives.
    object->AddRef();
    if (IUnknown* previous = std::exchange(*target, static_cast<IUnknown*>(object))) previous->Release();
    own->LoadAboutDesign();
    return S_OK;
}

}  // namespace about
