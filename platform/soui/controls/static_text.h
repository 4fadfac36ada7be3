// "text": a label, one line or, with "multiLines", wrapped over several
// lines (explicit line feeds break too). It lets the mouse through.
#pragma once

#include "soui/window.h"

namespace SOUI {

class SStatic : public SWindow {
  SOUI_CLASS_NAME(SStatic, SWindow, L"text")
 public:
  SStatic();
  bool IsMultiLines() const { return (textAlign_ & DT_SINGLELINE) == 0; }
};

}  // namespace SOUI
