// "text": a label, one line or, with "multiLines", wrapped over several.
#pragma once

#include "soui/window.h"

namespace SOUI {

class SStatic : public SWindow {
  SOUI_CLASS_NAME(SStatic, SWindow, L"text")
 public:
  SStatic();
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  bool IsMultiLines() const { return multi_lines_; }

 protected:
  void OnPaint(IRenderTarget* rt) override;

  bool multi_lines_ = false;
};

}  // namespace SOUI
