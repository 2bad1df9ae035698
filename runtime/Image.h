#pragma once
// An image control: a picture painted by its design's painter, clickable like the other controls.
#include "FormControl.h"

namespace runtime {

class Image : public FormControl {
public:
    using FormControl::FormControl;

    void Paint(HDC dc, const RECT& area) const {
        if (design_.picture) design_.picture(dc, area);
    }
};

}  // namespace runtime
