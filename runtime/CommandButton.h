#pragma once
// A push button; a click, Enter on the default button or Escape on the cancel button raises its click event.
#include "FormControl.h"

namespace runtime {

class CommandButton : public FormControl {
public:
    using FormControl::FormControl;
};

}  // namespace runtime
