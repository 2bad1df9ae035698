/*
 * Builds the About form's declarative design and draws its picture with GDI. The design is a
 * fixed-size white form with one picture, six labels (two of them links) and a close button. The
 * control names and their order match the AboutMe members, which LoadAboutDesign looks up by name.
 * PaintAboutPicture is stored as the picture's painter and scales an 88-unit grid to its
 * rectangle, restoring each selected GDI object before the objects it created are deleted.
 */
#include "AboutMeDesign.h"

#include <algorithm>

#include "runtime/Owners.h"

namespace about {

namespace {

constexpr COLORREF Ink = RGB(32, 32, 32);
constexpr COLORREF Muted = RGB(90, 90, 90);
constexpr COLORREF LinkBlue = RGB(0, 90, 180);

// By default the text is regular, in the default font and the dark ink colour; callers pass Muted
// for secondary text.
runtime::ControlDesign Label(const wchar_t* name, int left, int top, int width, int height, const wchar_t* text,
                             runtime::FontDesign font = {}, COLORREF color = Ink) {
    runtime::ControlDesign control;
    control.kind = runtime::ControlKind::Label;
    control.name = name;
    control.left = left, control.top = top, control.width = width, control.height = height;
    control.text = text;
    control.font = font;
    control.foreColor = color;
    return control;
}

runtime::ControlDesign Link(const wchar_t* name, int left, int top, int width, const wchar_t* text) {
    runtime::ControlDesign control = Label(name, left, top, width, 16, text, {.underline = true}, LinkBlue);
    control.handCursor = true;
    control.autoSize = true;
    return control;
}

}  // namespace

runtime::FormDesign AboutMeDesign() {
    runtime::FormDesign form;
    form.caption = L"About TevraFascilo";
    form.clientWidth = 424;
    form.clientHeight = 262;
    form.backColor = RGB(255, 255, 255);

    runtime::ControlDesign picture;
    picture.kind = runtime::ControlKind::Image;
    picture.name = L"MakerLinkImage";
    picture.left = 20, picture.top = 20, picture.width = 88, picture.height = 88;
    picture.handCursor = true;
    picture.picture = PaintAboutPicture;

    runtime::ControlDesign close;
    close.kind = runtime::ControlKind::CommandButton;
    close.name = L"CloseButton";
    // Its right and bottom edges at 406 and 246 leave margins of 18 and 16 inside the 424 x 262
    // client area.
    close.left = 326, close.top = 222, close.width = 80, close.height = 24;
    close.text = L"Close";
    // With both flags set, Close answers Enter and Escape alike.
    close.isDefault = close.isCancel = true;

    // In member order: the form's members are found by these names when the design is loaded.
    form.controls = {
        picture,
        Link(L"SourceProjectLink", 128, 190, 268, L"Source of an open-source PDF-merging project"),
        Label(L"InertLabel", 128, 22, 276, 26, L"TevraFascilo", {.points = 14, .bold = true}),
        Label(L"InfoLabel1", 128, 54, 276, 30,
              L"Merges PDF files into a new document, or appends them to the first file of the list.", {}, Muted),
        close,
        Label(L"VersionLabel", 128, 90, 276, 16, L"Version", {}, Muted),
        Label(L"InfoLabel2", 128, 124, 276, 42,
              L"PDF processing by PDFium, the open-source PDF library, which is loaded at run time from "
              L"pdfium_x86.dll and licensed under its own terms.",
              {}, Muted),
        Link(L"PdfiumLink", 128, 170, 268, L"Prebuilt PDFium libraries"),
    };
    return form;
}

namespace {

// Selects an object into a DC for one scope.
class Selected {
public:
    // Saves the previously selected object so the destructor puts it back. Each Selected is
    // declared after the objects it selects, so it is destroyed first and nothing is deleted while
    // still selected in the DC.
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selected() { SelectObject(dc_, previous_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace

void PaintAboutPicture(HDC dc, const RECT& area) {
    // Drawn on a 88 x 88 grid and scaled to the control.
    const int size = std::min(area.right - area.left, area.bottom - area.top);
    // Maps a grid point to a device point; on a 44-unit area, at(58, 58) lands 29 units from the
    // top left corner.
    auto at = [&](int x, int y) { return POINT{area.left + MulDiv(x, size, 88), area.top + MulDiv(y, size, 88)}; };
    // Never less than one pixel: on a 30-unit area MulDiv(1, 30, 88) is 0, so the pen stays 1
    // wide.
    auto px = [&](int v) { return std::max(1, MulDiv(v, size, 88)); };

    runtime::UniqueGdiObject outline(CreatePen(PS_SOLID, px(1), RGB(110, 130, 160)));
    runtime::UniqueGdiObject paperBack(CreateSolidBrush(RGB(214, 226, 242)));
    runtime::UniqueGdiObject paperFront(CreateSolidBrush(RGB(255, 255, 255)));
    runtime::UniqueGdiObject accent(CreateSolidBrush(RGB(0, 96, 176)));
    runtime::UniqueGdiObject lines(CreateSolidBrush(RGB(196, 204, 214)));
    runtime::UniqueGdiObject fold(CreateSolidBrush(RGB(232, 238, 246)));

    Selected pen(dc, outline.Get());
    auto page = [&](int left, int top, HGDIOBJ brush) {
        Selected fill(dc, brush);
        // A sheet with its top right corner folded over.
        POINT sheet[] = {at(left, top), at(left + 36, top), at(left + 48, top + 12), at(left + 48, top + 62),
                         at(left, top + 62)};
        Polygon(dc, sheet, 5);
        Selected foldFill(dc, fold.Get());
        POINT corner[] = {at(left + 36, top), at(left + 36, top + 12), at(left + 48, top + 12)};
        Polygon(dc, corner, 3);
    };
    // The sheets are drawn back to front, each 12 units right of and 8 down from the last; the
    // front sheet spans 30..78 by 20..82.
    page(6, 4, paperBack.Get());
    page(18, 12, paperBack.Get());
    page(30, 20, paperFront.Get());

    // The merged document: a coloured title bar and lines of text.
    auto bar = [&](int left, int top, int width, int height, HGDIOBJ brush) {
        POINT from = at(left, top), to = at(left + width, top + height);
        // FillRect draws no outline and leaves out the right and bottom edges; the max keeps a bar
        // at least one pixel thick when scaling shrinks it.
        RECT r{from.x, from.y, std::max(to.x, from.x + 1), std::max(to.y, from.y + 1)};
        FillRect(dc, &r, static_cast<HBRUSH>(brush));
    };
    bar(36, 36, 26, 6, accent.Get());
    for (int row = 0; row < 5; ++row) bar(36, 48 + row * 6, row == 4 ? 22 : 36, 3, lines.Get());

    // A round badge with a plus: pages are being added.
    {
        Selected fill(dc, accent.Get());
        runtime::UniqueGdiObject white(CreatePen(PS_SOLID, px(1), RGB(255, 255, 255)));
        Selected ring(dc, white.Get());
        POINT a = at(58, 58), b = at(84, 84);
        Ellipse(dc, a.x, a.y, b.x, b.y);
    }
    runtime::UniqueGdiObject plus(CreateSolidBrush(RGB(255, 255, 255)));
    // The two bars cross at 71, the centre of the badge's 58..84 square.
    bar(64, 69, 14, 4, plus.Get());
    bar(69, 64, 4, 14, plus.Get());
}

}  // namespace about
