#include "soui/controls/static_text.h"

namespace SOUI {

// Labels don't take clicks: the window beneath them does.
SStatic::SStatic() { msgTransparent_ = true; }

}  // namespace SOUI
