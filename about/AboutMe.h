#pragma once
// The About box: a form holding one picture, six labels and a close button, and reference counted like a COM
// object so that one instance can live process-wide.
#include <windows.h>
#include <unknwn.h>

#include <memory>

#include "runtime/CommandButton.h"
#include "runtime/Form.h"
#include "runtime/Image.h"
#include "runtime/Label.h"
#include "runtime/Owners.h"
#include "runtime/ReferenceCount.h"

namespace about {

class AboutMe final : public IUnknown, public runtime::Form {
public:
    AboutMe() = default;  // count 1: the creator's own reference

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Loads the design into this object, which sets the members and connects their events.
    void LoadAboutDesign();

    // Event handlers.
    void ShowVersionLine();
    void OpenMakerSite();
    void OpenSourceProjectPage();
    void OpenPdfiumBinariesPage();
    void CloseAboutBox();

    // The members, in their order; each is empty until the design is loaded and after the teardown.
    std::shared_ptr<runtime::Image> MakerLinkImage;
    std::shared_ptr<runtime::Label> SourceProjectLink;
    std::shared_ptr<runtime::Label> InertLabel;
    std::shared_ptr<runtime::Label> InfoLabel1;
    std::shared_ptr<runtime::CommandButton> CloseButton;
    std::shared_ptr<runtime::Label> VersionLabel;
    std::shared_ptr<runtime::Label> InfoLabel2;
    std::shared_ptr<runtime::Label> PdfiumLink;

private:
    ~AboutMe();
    // Runs when the last reference goes: every event connection is cut and every member released.
    void ReleaseAboutControls() noexcept;

    friend class runtime::ReferenceCount;  // deletes the object when the last reference goes
    runtime::ReferenceCount references_;
};

// The owner of one reference to an AboutMe.
using AboutMeRef = runtime::ComPtr<AboutMe>;

// Creates an AboutMe and stores it in target, releasing what target held, before loading its design: a design
// that fails to load raises, and target then keeps the new object.
void CreateAboutMe(AboutMeRef& target);

}  // namespace about
