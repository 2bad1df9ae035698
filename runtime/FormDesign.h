#pragma once
// A form's design as data: what the form looks like and which controls it holds. A form object is made
// empty and the design is loaded into it; the window and the control windows are built from it at each Load.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace runtime {

struct FontDesign {
    std::wstring face = L"Tahoma";
    int points = 8;
    bool bold = false;
    bool underline = false;
};

enum class ControlKind { Label, Image, CommandButton };

// Paints an image control's picture into the given rectangle of its window.
using PicturePainter = std::function<void(HDC dc, const RECT& area)>;

struct ControlDesign {
    ControlKind kind = ControlKind::Label;
    std::wstring name;
    // Position and size in pixels at 96 dots per inch, relative to the form's client area.
    int left = 0, top = 0, width = 0, height = 0;
    std::wstring text;  // a label's or a button's caption
    FontDesign font;
    COLORREF foreColor = RGB(0, 0, 0);
    UINT alignment = SS_LEFT;  // labels only: SS_LEFT, SS_CENTER or SS_RIGHT
    bool autoSize = false;     // labels only: the width follows the caption, so a link is clickable on its text only
    bool handCursor = false;   // the pointer shows a hand over the control, as over a link
    bool isDefault = false;    // buttons only: Enter clicks it
    bool isCancel = false;     // buttons only: Escape clicks it
    PicturePainter picture;    // images only
};

struct FormDesign {
    std::wstring caption;
    int clientWidth = 0, clientHeight = 0;  // pixels at 96 dots per inch
    COLORREF backColor = RGB(255, 255, 255);
    FontDesign font;
    std::vector<ControlDesign> controls;
};

}  // namespace runtime
