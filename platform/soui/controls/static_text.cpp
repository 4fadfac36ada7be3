#include "soui/controls/static_text.h"

namespace SOUI {

SStatic::SStatic() { msgTransparent_ = true; }

HRESULT SStatic::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  if (name.CompareNoCase(L"multiLines") == 0) {
    multi_lines_ = value.ToInt() != 0;
    return S_OK;
  }
  return SWindow::SetAttribute(name, value, bLoading);
}

void SStatic::OnPaint(IRenderTarget* rt) {
  if (!multi_lines_) {
    SWindow::OnPaint(rt);
    return;
  }
  BeforePaint(rt);
  CRect rc;
  GetTextRect(&rc);
  UINT format = (textAlign_ & (DT_CENTER | DT_RIGHT)) | DT_WORDBREAK | DT_EDITCONTROL;
  DrawText(rt, text_.c_str(), text_.GetLength(), &rc, format);
}

}  // namespace SOUI
