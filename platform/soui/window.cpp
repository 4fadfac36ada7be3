// SWindow: tree, attributes, layout, painting and default input handling.
#include "soui/window.h"

#include <algorithm>
#include <array>
#include <string>
#include <climits>
#include <map>

#include "soui/app.h"
#include "soui/log.h"

namespace SOUI {

namespace {

// Maps each handle to its live window; a function-local static, so it is built on first use even
// from the first SWindow constructor.
std::map<SWND, SWindow*>& SwndMap() {
  static std::map<SWND, SWindow*> m;
  return m;
}
// Handles start at 1 and only grow, so 0 can mean "no window" (as SetFocus(0) in KillFocus uses
// it); no handle is reused here.
SWND g_nextSwnd = 1;

// Marks a layout coordinate not yet resolved; INT_MIN is taken never to be a real coordinate.
const int kWait = INT_MIN;

// Index into the four-slot state arrays (font_, colorText_): disabled beats pushed beats hover, so
// Hover|PushDown gives 2.
int StateIndex4(DWORD state) {
  if (state & WndState_Disable) return 3;
  if (state & WndState_PushDown) return 2;
  if (state & WndState_Hover) return 1;
  return 0;
}

// Matching is case-insensitive through a lowercased copy; any unknown name falls back to the arrow
// cursor.
HCURSOR CursorByName(const SStringW& name) {
  SStringW n = name;
  n.MakeLower();
  LPCWSTR id = IDC_ARROW;
  if (n == L"hand")
    id = IDC_HAND;
  else if (n == L"ibeam")
    id = IDC_IBEAM;
  else if (n == L"wait")
    id = IDC_WAIT;
  else if (n == L"cross")
    id = IDC_CROSS;
  else if (n == L"sizewe")
    id = IDC_SIZEWE;
  else if (n == L"sizens")
    id = IDC_SIZENS;
  else if (n == L"sizeall")
    id = IDC_SIZEALL;
  return ::LoadCursorW(nullptr, id);
}

// AfterAttribute asks for a relayout only when a runtime change hits one of these names.
bool IsLayoutAttribute(const SStringW& name) {
  return name == L"pos" || name == L"size" || name == L"width" || name == L"height" ||
         name == L"offset" || name == L"margin" || name == L"margin-x" || name == L"margin-y" ||
         name == L"padding" || name == L"text" || name == L"font";
}

}  // namespace

// Gives null for a handle never issued or one whose window was destroyed or deleted.
SWindow* SwndFromHandle(SWND swnd) {
  auto it = SwndMap().find(swnd);
  return it == SwndMap().end() ? nullptr : it->second;
}

// Registers the window under a fresh handle and declares the events every SWindow may fire, so
// handlers can subscribe before creation.
SWindow::SWindow() : swnd_(g_nextSwnd++) {
  SwndMap()[swnd_] = this;
  evtSet_.AddEvent(EventCmd::EventID, EventCmd::GetClassName());
  evtSet_.AddEvent(EventCtxMenu::EventID, EventCtxMenu::GetClassName());
  evtSet_.AddEvent(EventSetFocus::EventID, EventSetFocus::GetClassName());
  evtSet_.AddEvent(EventKillFocus::EventID, EventKillFocus::GetClassName());
  evtSet_.AddEvent(EventSwndMouseHover::EventID, EventSwndMouseHover::GetClassName());
  evtSet_.AddEvent(EventSwndMouseLeave::EventID, EventSwndMouseLeave::GetClassName());
  evtSet_.AddEvent(EventSwndStateChanged::EventID, EventSwndStateChanged::GetClassName());
  evtSet_.AddEvent(EventSwndVisibleChanged::EventID, EventSwndVisibleChanged::GetClassName());
}

// The parent holds one reference per child; each is released and its back pointer cleared so a
// surviving child never reaches the deleted parent.
SWindow::~SWindow() {
  SwndMap().erase(swnd_);
  for (SWindow* c : children_) {
    c->parent_ = nullptr;
    c->Release();
  }
  children_.clear();
}

void SWindow::SetContainer(ISwndContainer* c) {
  container_ = c;
  // The container pointer is pushed down through the whole subtree.
  for (SWindow* child : children_) child->SetContainer(c);
}

void SWindow::SetWindowText(LPCWSTR text) {
  text_ = text ? text : L"";
  // Only a content-sized dimension (unset or wrap) can change with the text, and a four-value pos
  // fixes the rect regardless, so only then is a relayout needed.
  if (width_.mode == SizeSpec::Unset || width_.mode == SizeSpec::Wrap ||
      height_.mode == SizeSpec::Unset || height_.mode == SizeSpec::Wrap) {
    if (posCount_ != 4) RequestRelayout();
  }
  Invalidate();
}

// --- tree ---

SWindow* SWindow::GetRoot() const {
  const SWindow* p = this;
  while (p->parent_) p = p->parent_;
  return const_cast<SWindow*>(p);
}

SWindow* SWindow::GetChild(int index) const {
  return index >= 0 && index < GetChildrenCount() ? children_[index] : nullptr;
}

// Owner and parent are the same here. Sibling lookup searches the parent's list, and a window
// missing from that list gets null.
SWindow* SWindow::GetWindow(int relation) const {
  switch (relation) {
    case GSW_FIRSTCHILD:
      return children_.empty() ? nullptr : children_.front();
    case GSW_LASTCHILD:
      return children_.empty() ? nullptr : children_.back();
    case GSW_PARENT:
    case GSW_OWNER:
      return parent_;
    case GSW_PREVSIBLING:
    case GSW_NEXTSIBLING: {
      if (!parent_) return nullptr;
      auto& sib = parent_->children_;
      auto it = std::find(sib.begin(), sib.end(), this);
      if (it == sib.end()) return nullptr;
      if (relation == GSW_PREVSIBLING) return it == sib.begin() ? nullptr : *(it - 1);
      return (it + 1) == sib.end() ? nullptr : *(it + 1);
    }
  }
  return nullptr;
}

void SWindow::InsertChild(SWindow* child, SWindow* after) {
  if (!child) return;
  // The reference is taken before leaving the old parent, so that parent's Release cannot delete
  // the child midway.
  child->AddRef();
  if (child->parent_) child->parent_->RemoveChild(child);
  child->parent_ = this;
  // A null or unknown `after` appends at the end; otherwise the child goes right after `after`.
  auto it = after ? std::find(children_.begin(), children_.end(), after) : children_.end();
  if (it != children_.end()) ++it;
  children_.insert(it, child);
  child->SetContainer(container_);
}

bool SWindow::RemoveChild(SWindow* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return false;
  children_.erase(it);
  child->parent_ = nullptr;
  // Drops the parent's reference; the child is deleted here if nothing else holds it.
  child->Release();
  return true;
}

void SWindow::DestroySubtree() {
  // destroyed_ makes repeated calls do nothing; the hold keeps this alive while WM_DESTROY
  // handlers run.
  if (destroyed_) return;
  CAutoRefPtr<SWindow> hold(this);
  SendSwndMessage(WM_DESTROY);
  // If a handler took WM_DESTROY without reaching OnDestroy, destroyed_ is still false, so the
  // teardown runs directly.
  if (!destroyed_) OnDestroy();  // a message map that swallowed WM_DESTROY
}

void SWindow::OnDestroy() {
  std::vector<SWindow*> kids;
  // Swapping the list out first leaves children_ empty while the old children are torn down, so
  // re-entrant calls see no children.
  kids.swap(children_);
  for (SWindow* c : kids) {
    c->DestroySubtree();
    c->parent_ = nullptr;
    c->Release();
  }
  destroyed_ = true;
  // After this, SwndFromHandle returns null for the handle even though the object may still be
  // referenced.
  SwndMap().erase(swnd_);
}

bool SWindow::DestroyChild(SWindow* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return false;
  // Keeps the child alive past the Release inside RemoveChild; its rect is saved first so the area
  // it covered is repainted.
  CAutoRefPtr<SWindow> hold(child);
  CRect rc = child->rcWindow_;
  child->DestroySubtree();
  RemoveChild(child);
  InvalidateRect(rc);
  return true;
}

// Destroys from the back of the list until none are left.
void SWindow::DestroyAllChildren() {
  while (!children_.empty()) DestroyChild(children_.back());
}

SWindow* SWindow::FindChildByID(int id, int nDeep) const {
  // nDeep counts levels: 0 finds nothing, 1 looks only at direct children, and a negative value is
  // unlimited and stays -1 in the recursion.
  if (nDeep == 0) return nullptr;
  for (SWindow* c : children_)
    if (c->id_ == id) return c;
  if (nDeep == 1) return nullptr;
  // Every direct child is checked before any deeper window; deeper levels are then searched child
  // by child, depth first.
  for (SWindow* c : children_)
    if (SWindow* f = c->FindChildByID(id, nDeep < 0 ? -1 : nDeep - 1)) return f;
  return nullptr;
}

SWindow* SWindow::FindChildByName(LPCWSTR name, int nDeep) const {
  // A null or empty name never matches.
  if (nDeep == 0 || !name || !*name) return nullptr;
  for (SWindow* c : children_)
    if (c->name_ == name) return c;
  if (nDeep == 1) return nullptr;
  for (SWindow* c : children_)
    if (SWindow* f = c->FindChildByName(name, nDeep < 0 ? -1 : nDeep - 1)) return f;
  return nullptr;
}

void SWindow::LogFindFailure(LPCWSTR className, int id, int nDeep) const {
  char cls[128] = {};
  // The class name is converted to ANSI because the log format takes narrow %s arguments.
  WideCharToMultiByte(CP_ACP, 0, className ? className : L"", -1, cls, sizeof(cls) - 1, nullptr,
                      nullptr);
  LogWrite(
      0, LOG_LEVEL_WARN, "soui", __FILE__, __LINE__, "SOUI::SWindow::FindChildByID2",
      "FindChildByID2 Failed, no window of class [%s] with id of [%d] was found within [%d] levels",
      cls, id, nDeep);
}

bool SWindow::CreateChildren(pugi::xml_node xmlNode) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app) return false;
  bool all = true;
  for (pugi::xml_node n = xmlNode.first_child(); n; n = n.next_sibling()) {
    // Text and comment nodes are skipped.
    if (n.type() != pugi::node_element) continue;
    SWindow* child = app->CreateWindowByName(n.name());
    // An element name the application cannot create makes the result false, but the rest of the
    // siblings are still created.
    if (!child) {
      all = false;
      continue;
    }
    // Inserted before InitFromXml so the child already has its parent and container while its
    // attributes and children are set up.
    InsertChild(child);
    child->InitFromXml(n);
    // InsertChild took its own reference, so dropping the creation reference leaves the parent as
    // owner.
    child->Release();
  }
  return all;
}

bool SWindow::InitFromXml(pugi::xml_node xmlNode) {
  CAutoRefPtr<SWindow> hold(this);
  // The class style is applied before the element's own attributes, so those attributes override
  // style values.
  if (pugi::xml_attribute cls = xmlNode.attribute(L"class")) {
    class_ = cls.value();
    ApplyStyle(cls.value());
  }
  for (pugi::xml_attribute a = xmlNode.first_attribute(); a; a = a.next_attribute()) {
    if (wcscmp(a.name(), L"class") == 0) continue;
    SetAttribute(a.name(), a.value(), TRUE);
  }
  // explicitId_ keeps an explicit id from being replaced by the name lookup; a lookup result of 0
  // leaves id_ as it was.
  if (!explicitId_ && !name_.empty()) {
    if (SApplication* app = SApplication::getSingletonPtr()) {
      if (int id = app->GetNamedID(name_)) id_ = id;
    }
  }
  // The element's inner text is used only when no text attribute or style set one.
  if (text_.empty()) {
    SStringW inner = xmlNode.text().get();
    inner.Trim();
    if (!inner.empty()) text_ = ResolveText(inner);
  }
  CreateChildren(xmlNode);
  created_ = true;
  // WM_CREATE comes after the whole subtree exists.
  SendSwndMessage(WM_CREATE);
  OnInitFinished(xmlNode);
  return true;
}

SWindow* SWindow::SwndFromPoint(CPoint pt, bool includeDisabled) {
  // A hidden window hides its whole subtree from hit testing; disabled windows are skipped unless
  // includeDisabled.
  if (!visible_ || !rcWindow_.PtInRect(pt)) return nullptr;
  if (!includeDisabled && (state_ & WndState_Disable)) return nullptr;
  bool inClient = GetClientRect().PtInRect(pt);
  // With clipClient_ off, children can be hit in the margin band as well.
  if (inClient || !clipClient_) {
    // Children are tried last to first, so the one painted last wins.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
      if (SWindow* hit = (*it)->SwndFromPoint(pt, includeDisabled)) return hit;
    }
  }
  // A message-transparent window is never itself hit, though its children still can be.
  return msgTransparent_ ? nullptr : this;
}

// --- attributes ---

void SWindow::ApplyStyle(LPCWSTR className) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app || !className) return;
  if (const auto* style = app->GetStyle(className)) {
    // Style entries go through SetAttribute with bLoading TRUE, so they trigger no relayout or
    // repaint.
    for (const auto& kv : *style) SetAttribute(kv.first, kv.second, TRUE);
  }
}

HRESULT SWindow::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  // One setter per attribute name (variants share one and tell by name).
  // S_FALSE: taken, needs no repaint or relayout; E_FAIL: not this class's.
  using Setter =
      HRESULT (*)(SWindow & w, const SStringW& name, const SStringW& value, BOOL loading);
  // Built once on first call; capture-less lambdas convert to plain function pointers, and
  // std::less<> lets an SStringW key the lookup.
  static const std::map<std::wstring, Setter, std::less<>> kSetters = [] {
    const Setter id = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.id_ = v.ToInt();
      w.explicitId_ = true;
      return S_FALSE;
    };
    const Setter name = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.name_ = v;
      return S_FALSE;
    };
    const Setter pos = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      if (ParsePos(v, w.pos_, &w.posCount_)) {
        // "@n" sizes are the window's width/height, so a later width wins.
        if (w.posCount_ == 4 && w.pos_[2].type == PosItem::Size)
          w.width_.mode = SizeSpec::Fixed, w.width_.value = static_cast<int>(w.pos_[2].value);
        if (w.posCount_ == 4 && w.pos_[3].type == PosItem::Size)
          w.height_.mode = SizeSpec::Fixed, w.height_.value = static_cast<int>(w.pos_[3].value);
      }
      return S_OK;
    };
    const Setter size = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      // Appending ",0,0" lets the four-value parser read a two-value size: "80,24" becomes
      // "80,24,0,0", giving width 80 and height 24.
      CRect r = ParseRect4(v + L",0,0");
      w.width_ = {SizeSpec::Fixed, r.left};
      w.height_ = {SizeSpec::Fixed, r.top};
      return S_OK;
    };
    const Setter extent = [](SWindow& w, const SStringW& n, const SStringW& v, BOOL) -> HRESULT {
      SizeSpec spec;
      SStringW lower = v;
      lower.MakeLower();
      if (lower == L"full" || lower == L"match_parent") {
        spec.mode = SizeSpec::Full;
      } else if (lower == L"wrap" || lower == L"wrap_content") {
        spec.mode = SizeSpec::Wrap;
      } else {
        spec.mode = SizeSpec::Fixed;
        spec.value = v.ToInt();
        // A negative number selects a mode: -1 means wrap, any other negative means full, e.g.
        // "-2" gives Full.
        if (spec.value < 0) spec.mode = spec.value == -1 ? SizeSpec::Wrap : SizeSpec::Full;
      }
      (n == L"width" ? w.width_ : w.height_) = spec;
      return S_OK;
    };
    const Setter offset = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      // Without a comma nothing changes. Both halves are fractions of the child's own size, so
      // "-0.5,-0.5" puts the rect's centre where its top-left was computed.
      int comma = v.Find(L",");
      if (comma >= 0) {
        w.offsetX_ = static_cast<float>(_wtof(v.Left(comma).c_str()));
        w.offsetY_ = static_cast<float>(_wtof(v.Mid(comma + 1).c_str()));
      }
      return S_OK;
    };
    const Setter show = [](SWindow& w, const SStringW&, const SStringW& v,
                           BOOL loading) -> HRESULT {
      bool on = v.ToInt() != 0;
      // While loading, only the flags change, with no message or event; at runtime SetVisible
      // sends WM_SHOWWINDOW and fires the event.
      if (loading) {
        w.visible_ = on;
        if (on)
          w.state_ &= ~WndState_Invisible;
        else
          w.state_ |= WndState_Invisible;
      } else {
        w.SetVisible(on, true);
      }
      // S_FALSE because SetVisible and EnableWindow repaint on their own, and loading needs no
      // repaint.
      return S_FALSE;
    };
    const Setter enable = [](SWindow& w, const SStringW&, const SStringW& v,
                             BOOL loading) -> HRESULT {
      bool on = v.ToInt() != 0;
      if (loading) {
        if (on)
          w.state_ &= ~WndState_Disable;
        else
          w.state_ |= WndState_Disable;
      } else {
        w.EnableWindow(on, true);
      }
      return S_FALSE;
    };
    const Setter text = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.text_ = ResolveText(v);
      return S_OK;
    };
    const Setter tip = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.tip_ = ResolveText(v);
      return S_FALSE;
    };
    const Setter skin = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      SApplication* app = SApplication::getSingletonPtr();
      w.bgSkin_ = app ? app->GetSkin(v) : nullptr;
      return S_OK;
    };
    const Setter ncSkin = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      SApplication* app = SApplication::getSingletonPtr();
      w.ncSkin_ = app ? app->GetSkin(v) : nullptr;
      return S_OK;
    };
    const Setter cls = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.class_ = v;
      w.ApplyStyle(v);
      return S_OK;
    };
    const Setter font = [](SWindow& w, const SStringW& n, const SStringW& v, BOOL) -> HRESULT {
      // The name picks the slot matching StateIndex4: font 0, fontHover 1, fontPush 2, and
      // anything else (fontDisable) 3; an empty value clears the slot so GetFont falls back.
      int i = n == L"font" ? 0 : n == L"fontHover" ? 1 : n == L"fontPush" ? 2 : 3;
      SApplication* app = SApplication::getSingletonPtr();
      w.font_[i] = (app && !v.empty()) ? app->GetFont(v) : nullptr;
      return S_OK;
    };
    const Setter colorText = [](SWindow& w, const SStringW& n, const SStringW& v, BOOL) -> HRESULT {
      int i = n == L"colorText" ? 0 : n == L"colorTextHover" ? 1 : n == L"colorTextPush" ? 2 : 3;
      COLORREF cr;
      // A colour that does not parse leaves the previous value in place.
      if (ParseColor(v, &cr)) w.colorText_[i] = cr;
      return S_OK;
    };
    const Setter colorBkgnd = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      COLORREF cr;
      if (ParseColor(v, &cr)) w.colorBkgnd_ = cr;
      return S_OK;
    };
    const Setter colorBorder = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      COLORREF cr;
      if (ParseColor(v, &cr)) w.colorBorder_ = cr;
      return S_OK;
    };
    const Setter margin = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.margin_ = ParseRect4(v);
      return S_OK;
    };
    const Setter marginX = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.margin_.left = w.margin_.right = v.ToInt();
      return S_OK;
    };
    const Setter marginY = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.margin_.top = w.margin_.bottom = v.ToInt();
      return S_OK;
    };
    const Setter padding = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.padding_ = ParseRect4(v);
      return S_OK;
    };
    const Setter paddingX = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.padding_.left = w.padding_.right = v.ToInt();
      return S_OK;
    };
    const Setter paddingY = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.padding_.top = w.padding_.bottom = v.ToInt();
      return S_OK;
    };
    const Setter textMode = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      // textMode replaces the whole format; textAlignSet_ stops OnPaint from switching to
      // multi-line on its own.
      w.textAlign_ = static_cast<UINT>(v.ToInt());
      w.textAlignSet_ = true;
      return S_OK;
    };
    const Setter align = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      // The horizontal bits are cleared and then set; DT_LEFT is zero, so "left" or any unknown
      // value gives left alignment.
      w.textAlign_ &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
      if (v == L"center")
        w.textAlign_ |= DT_CENTER;
      else if (v == L"right")
        w.textAlign_ |= DT_RIGHT;
      return S_OK;
    };
    const Setter valign = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      // DT_TOP is zero, so "top" or any unknown value gives top alignment.
      w.textAlign_ &= ~(DT_TOP | DT_VCENTER | DT_BOTTOM);
      if (v == L"middle" || v == L"center")
        w.textAlign_ |= DT_VCENTER;
      else if (v == L"bottom")
        w.textAlign_ |= DT_BOTTOM;
      return S_OK;
    };
    const Setter multiLines = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      // Word break and single line are kept exclusive; DT_VCENTER is dropped for multi-line
      // because DrawText honours it only with DT_SINGLELINE.
      if (v.ToInt())
        w.textAlign_ = (w.textAlign_ & ~(DT_SINGLELINE | DT_VCENTER)) | DT_WORDBREAK;
      else
        w.textAlign_ = (w.textAlign_ & ~DT_WORDBREAK) | DT_SINGLELINE;
      return S_OK;
    };
    const Setter cursor = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.cursor_ = CursorByName(v);
      return S_FALSE;
    };
    const Setter focusable = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.focusable_ = v.ToInt() != 0;
      return S_FALSE;
    };
    const Setter drawFocusRect = [](SWindow& w, const SStringW&, const SStringW& v,
                                    BOOL) -> HRESULT {
      w.drawFocusRect_ = v.ToInt() != 0;
      return S_OK;
    };
    const Setter msgTransparent = [](SWindow& w, const SStringW&, const SStringW& v,
                                     BOOL) -> HRESULT {
      w.msgTransparent_ = v.ToInt() != 0;
      return S_FALSE;
    };
    const Setter clipClient = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.clipClient_ = v.ToInt() != 0;
      return S_OK;
    };
    const Setter alpha = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      // Values above 255 keep only the low byte, e.g. 300 becomes 44.
      w.alpha_ = static_cast<BYTE>(v.ToInt());
      return S_OK;
    };
    const Setter data = [](SWindow& w, const SStringW&, const SStringW& v, BOOL) -> HRESULT {
      w.userData_ = static_cast<ULONG_PTR>(v.ToInt());
      return S_FALSE;
    };
    return std::map<std::wstring, Setter, std::less<>>{
        {L"id", id},
        {L"name", name},
        {L"pos", pos},
        {L"size", size},
        {L"width", extent},
        {L"height", extent},
        {L"offset", offset},
        {L"show", show},
        {L"visible", show},
        {L"enable", enable},
        {L"text", text},
        {L"tip", tip},
        {L"skin", skin},
        {L"ncSkin", ncSkin},
        {L"class", cls},
        {L"font", font},
        {L"fontHover", font},
        {L"fontPush", font},
        {L"fontDisable", font},
        {L"colorText", colorText},
        {L"colorTextHover", colorText},
        {L"colorTextPush", colorText},
        {L"colorTextDisable", colorText},
        {L"colorBkgnd", colorBkgnd},
        {L"colorBorder", colorBorder},
        {L"margin", margin},
        {L"margin-x", marginX},
        {L"margin-y", marginY},
        {L"padding", padding},
        {L"padding-x", paddingX},
        {L"padding-y", paddingY},
        {L"textMode", textMode},
        {L"align", align},
        {L"valign", valign},
        {L"multiLines", multiLines},
        {L"cursor", cursor},
        {L"focusable", focusable},
        {L"drawFocusRect", drawFocusRect},
        {L"msgTransparent", msgTransparent},
        {L"clipClient", clipClient},
        {L"alpha", alpha},
        {L"data", data},
    };
  }();
  auto it = kSetters.find(name);
  // Unknown names give E_FAIL, which AfterAttribute passes through unchanged.
  HRESULT hr = it == kSetters.end() ? E_FAIL : it->second(*this, name, value, bLoading);
  return AfterAttribute(name, value, bLoading, hr);
}

HRESULT SWindow::AfterAttribute(const SStringW& name, const SStringW& value, BOOL bLoading,
                                HRESULT hr) {
  // Loading and S_FALSE setters skip all follow-up; only a runtime S_OK leads to a repaint, plus a
  // relayout for layout names.
  if (bLoading || hr != S_OK) return hr;
  if (IsLayoutAttribute(name)) RequestRelayout();
  Invalidate();
  return hr;
}

SStringW SWindow::GetAttribute(const SStringW& name) const {
  // Only these names read back; any other gives an empty string.
  if (name == L"name") return name_;
  if (name == L"text") return text_;
  if (name == L"tip") return tip_;
  if (name == L"id") return SStringW(std::to_wstring(id_));
  if (name == L"class") return class_;
  return SStringW();
}

// --- geometry and layout ---

void SWindow::GetClientRect(LPRECT rc) const {
  // The margin is the non-client band; clamping makes a margin wider than the window give an empty
  // client rect instead of an inverted one.
  CRect r = rcWindow_;
  r.DeflateRect(margin_);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  *rc = r;
}

void SWindow::GetTextRect(LPRECT rc) {
  CRect r = GetClientRect();
  r.DeflateRect(padding_);
  *rc = r;
}

// Children are laid out inside the client rect.
CRect SWindow::GetChildrenLayoutRect() { return GetClientRect(); }

void SWindow::Move(LPCRECT rc) {
  CRect r(*rc);
  // An inverted rect is clamped to zero width or height.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  CRect old = rcWindow_;
  if (old != r) {
    // Both the old and the new area are invalidated, so a move repaints where the window was.
    InvalidateRect(old);
    rcWindow_ = r;
    InvalidateRect(r);
    // WM_SIZE is sent only when the size changes, not on a pure move.
    if (old.Size() != r.Size()) SendSwndMessage(WM_SIZE, 0, MAKELPARAM(r.Width(), r.Height()));
  }
  // Children are repositioned on every call, even when the rect is unchanged.
  UpdateChildrenPosition();
}

CSize SWindow::GetDesiredSize(int parentWidth, int parentHeight) {
  CSize sz;
  if (!text_.empty()) {
    SApplication* app = SApplication::getSingletonPtr();
    CAutoRefPtr<IRenderTarget> rt;
    // Text is measured on a 1x1 target in the current state's font, wrapping at the parent width,
    // or 10000 when there is none; if no target can be made, only padding counts.
    if (app && app->GetRenderFactory() && app->GetRenderFactory()->CreateRenderTarget(&rt, 1, 1)) {
      rt->SelectFont(GetFont(state_));
      CRect calc(0, 0, parentWidth > 0 ? parentWidth : 10000, 0);
      UINT fmt = (textAlign_ & DT_WORDBREAK) ? DT_WORDBREAK : DT_SINGLELINE;
      rt->DrawText(text_.c_str(), text_.GetLength(), &calc, fmt | DT_CALCRECT);
      sz = calc.Size();
    }
    sz.cx += padding_.left + padding_.right;
    sz.cy += padding_.top + padding_.bottom;
  } else if (bgSkin_) {
    sz = bgSkin_->GetSkinSize();
  }
  // Example: text of 50x16, padding 2 on each side and margin 1 on each side give 56x22.
  sz.cx += margin_.left + margin_.right;
  sz.cy += margin_.top + margin_.bottom;
  return sz;
}

void SWindow::UpdateChildrenPosition() {
  if (children_.empty()) return;
  CRect P = GetChildrenLayoutRect();
  const int n = static_cast<int>(children_.size());
  // Each child's four coordinates start unresolved, and desired sizes start as not yet computed.
  std::vector<std::array<int, 4>> r(n, std::array<int, 4>{kWait, kWait, kWait, kWait});
  std::vector<CSize> desired(n, CSize(kWait, kWait));

  auto sizeOf = [&](int i, bool isX) -> int {
    SWindow* c = children_[i];
    const SizeSpec& spec = isX ? c->width_ : c->height_;
    if (spec.mode == SizeSpec::Fixed) return spec.value;
    if (spec.mode == SizeSpec::Full) return isX ? P.Width() : P.Height();
    // A child's desired size is computed at most once per layout and cached.
    if (desired[i].cx == kWait) desired[i] = c->GetDesiredSize(P.Width(), P.Height());
    return isX ? desired[i].cx : desired[i].cy;
  };

  // One coordinate (k: 0 x1, 1 y1, 2 x2, 3 y2) of child i, or kWait.
  auto resolve = [&](int i, int k) -> int {
    SWindow* c = children_[i];
    bool isX = (k % 2) == 0;
    int start = isX ? P.left : P.top, end = isX ? P.right : P.bottom;
    const SizeSpec& spec = isX ? c->width_ : c->height_;
    // With no pos, or only x1,y1 given, the near edges sit at the parent's start and the far edges
    // come from the size spec.
    if (c->posCount_ == 0 || (c->posCount_ == 2 && k >= 2)) {
      if (k < 2) return start;
      if (spec.mode == SizeSpec::Full) return end;  // fills to the parent's edge
      // Neither pos nor size: the window fills its parent (tab pages).
      if (c->posCount_ == 0 && spec.mode == SizeSpec::Unset) return end;
      int first = r[i][k - 2];
      return first == kWait ? kWait : first + sizeOf(i, isX);
    }
    const PosItem& it = c->pos_[k];
    int v = static_cast<int>(it.value);
    switch (it.type) {
      case PosItem::Abs:
        return start + v;
      case PosItem::FromEnd:
        return end - v;
      case PosItem::Center:
        return (start + end) / 2 + v;
      case PosItem::Percent:
        // Percent of the span: a span of 200 at 25 gives start + 50.
        return start + static_cast<int>((end - start) * it.value / 100);
      case PosItem::Size: {
        if (spec.mode == SizeSpec::Full) return end;
        int first = r[i][k - 2];
        return first == kWait ? kWait : first + sizeOf(i, isX);
      }
      case PosItem::PrevFar:
      case PosItem::PrevNear: {
        // The first child measures from the parent's start when referring to a previous sibling.
        if (i == 0) return start + v;
        int idx =
            isX ? (it.type == PosItem::PrevFar ? 2 : 0) : (it.type == PosItem::PrevFar ? 3 : 1);
        // The sibling's coordinate may still be unresolved in this pass, in which case this one
        // waits too.
        int ref = r[i - 1][idx];
        return ref == kWait ? kWait : ref + v;
      }
      case PosItem::NextNear:
      case PosItem::NextFar: {
        // The last child measures from the parent's end when referring to a next sibling.
        if (i == n - 1) return end + v;
        int idx =
            isX ? (it.type == PosItem::NextFar ? 2 : 0) : (it.type == PosItem::NextFar ? 3 : 1);
        int ref = r[i + 1][idx];
        return ref == kWait ? kWait : ref + v;
      }
    }
    return kWait;
  };

  // Sibling references may point either way: resolve until nothing moves.
  for (int pass = 0; pass < 4 * n + 4; ++pass) {
    bool progress = false, pending = false;
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 4; ++k) {
        if (r[i][k] != kWait) continue;
        int v = resolve(i, k);
        if (v != kWait) {
          r[i][k] = v;
          progress = true;
        } else {
          pending = true;
        }
      }
    }
    if (!pending || !progress) break;
  }

  for (int i = 0; i < n; ++i) {
    SWindow* c = children_[i];
    CRect rc;
    // A child with any coordinate still unresolved gets the empty rect (0,0,0,0).
    if (r[i][0] != kWait && r[i][1] != kWait && r[i][2] != kWait && r[i][3] != kWait)
      rc.SetRect(r[i][0], r[i][1], r[i][2], r[i][3]);
    if (c->offsetX_ != 0 || c->offsetY_ != 0) {
      // The offset scales by the child's own size: width 100 with offsetX -0.5 shifts it 50 to the
      // left.
      rc.OffsetRect(static_cast<int>(rc.Width() * c->offsetX_),
                    static_cast<int>(rc.Height() * c->offsetY_));
    }
    c->Move(rc);
  }
}

void SWindow::RequestRelayout() {
  // A change lays out all siblings through the parent, since their positions may refer to this
  // window; a root lays out its own children.
  if (parent_) {
    parent_->UpdateChildrenPosition();
  } else {
    UpdateChildrenPosition();
  }
  Invalidate();
}

// --- state ---

DWORD SWindow::ModifyState(DWORD add, DWORD remove, bool update) {
  DWORD old = state_;
  // remove is applied before add, so a bit present in both ends up set.
  state_ = (state_ & ~remove) | add;
  // OnStateChanged, the event and the repaint happen only when some bit actually changed.
  if (state_ != old) {
    OnStateChanged(old, state_);
    EventSwndStateChanged evt(this);
    evt.dwOldState = old;
    evt.dwNewState = state_;
    FireEvent(evt);
    if (update) Invalidate();
  }
  return old;
}

bool SWindow::IsVisible(bool checkParent) const {
  if (!visible_) return false;
  // With checkParent every ancestor must be visible too.
  return !checkParent || !parent_ || parent_->IsVisible(true);
}

void SWindow::SetVisible(bool visible, bool update) {
  // Invalidating before the flag changes repaints the area while the window still shows; the
  // second call repaints it after.
  if (update) Invalidate();
  visible_ = visible;
  if (visible)
    state_ &= ~WndState_Invisible;
  else
    state_ |= WndState_Invisible;
  // WM_SHOWWINDOW handlers may destroy the window; the hold keeps it alive, and no event is fired
  // once it is destroyed.
  CAutoRefPtr<SWindow> hold(this);
  SendSwndMessage(WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  if (destroyed_) return;
  EventSwndVisibleChanged evt(this);
  evt.bVisible = visible;
  FireEvent(evt);
  if (update) Invalidate();
  if (container_) container_->OnUpdateTooltip();
}

bool SWindow::IsDisabled(bool checkParent) const {
  if (state_ & WndState_Disable) return true;
  return checkParent && parent_ && parent_->IsDisabled(true);
}

void SWindow::EnableWindow(bool enable, bool update) {
  // WM_ENABLE is sent before the state flag changes; disabling also clears hover and push so the
  // window does not stay drawn pressed.
  SendSwndMessage(WM_ENABLE, enable ? TRUE : FALSE);
  if (enable)
    ModifyState(0, WndState_Disable, update);
  else
    ModifyState(WndState_Disable, WndState_Hover | WndState_PushDown, update);
}

void SWindow::SetCheck(bool check) {
  if (check)
    ModifyState(WndState_Check, 0, true);
  else
    ModifyState(0, WndState_Check, true);
}

bool SWindow::IsFocusable() const { return focusable_; }

bool SWindow::IsFocused() const { return container_ && container_->GetFocus() == swnd_; }

void SWindow::SetFocus() {
  if (container_) container_->OnSetSwndFocus(swnd_);
}

void SWindow::KillFocus() {
  // Focus is cleared only when this window holds it.
  if (IsFocused()) container_->OnSetSwndFocus(0);
}

// Gives 0 without a container.
SWND SWindow::SetCapture() { return container_ ? container_->OnSetSwndCapture(swnd_) : 0; }

bool SWindow::ReleaseCapture() {
  // Only the window holding the capture can release it.
  if (!container_ || container_->OnGetSwndCapture() != swnd_) return false;
  return container_->OnReleaseSwndCapture();
}

bool SWindow::IsCaptured() const { return container_ && container_->OnGetSwndCapture() == swnd_; }

// --- painting ---

void SWindow::Invalidate() { InvalidateRect(rcWindow_); }

void SWindow::InvalidateRect(LPCRECT rc) {
  // A window with no container or one already destroyed requests no repaint; empty rects are
  // skipped.
  if (!container_ || destroyed_) return;
  CRect r(*rc);
  if (r.IsRectEmpty()) return;
  container_->OnRedraw(r);
}

IRenderTarget* SWindow::GetRenderTarget(LPCRECT rc, DWORD flags) {
  if (!container_) return nullptr;
  CRect r = rc ? CRect(*rc) : rcWindow_;
  // The requested area is clipped to the window's rect.
  r.IntersectRect(r, rcWindow_);
  return container_->OnGetRenderTarget(r, flags, this);
}

void SWindow::ReleaseRenderTarget(IRenderTarget* rt) {
  if (!rt) return;
  if (!container_) {
    rt->Release();
    return;
  }
  // The target's viewport maps host coordinates onto its pixels.
  CPoint org = rt->GetViewportOrg();
  CSize sz = rt->GetSize();
  CRect r(-org.x, -org.y, -org.x + sz.cx, -org.y + sz.cy);
  container_->OnReleaseRenderTarget(rt, r, 0);
}

void SWindow::PaintTree(IRenderTarget* rt, PaintContext& ctx) {
  // Painting stops when it reaches ctx.stopAt, which is not painted, nor is anything after it in
  // paint order.
  if (ctx.stopped) return;
  if (ctx.stopAt == this) {
    ctx.stopped = true;
    return;
  }
  if (!visible_) return;
  CRect vis;
  if (!vis.IntersectRect(rcWindow_, ctx.rcDirty)) return;
  CAutoRefPtr<SWindow> hold(this);
  rt->PushClipRect(&vis);
  // Order per window: background, content, children, then the non-client band over the children.
  SendSwndMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(rt));
  SendSwndMessage(WM_PAINT, reinterpret_cast<WPARAM>(rt));
  if (!children_.empty()) {
    if (clipClient_) {
      CRect rcClient = GetClientRect();
      rt->PushClipRect(&rcClient);
    }
    // The child list is copied so handlers may change children during painting.
    std::vector<SWindow*> kids = children_;
    for (SWindow* c : kids) {
      c->PaintTree(rt, ctx);
      if (ctx.stopped) break;
    }
    if (clipClient_) rt->PopClip();
  }
  // When painting stopped inside the children, the non-client paint is skipped, but the clip
  // pushed above is still popped.
  if (!ctx.stopped) SendSwndMessage(WM_NCPAINT, reinterpret_cast<WPARAM>(rt));
  rt->PopClip();
}

COLORREF SWindow::GetTextColor(DWORD state) const {
  int i = StateIndex4(state);
  // Falls back to the normal-state colour, then to opaque black.
  if (colorText_[i] != CR_INVALID) return colorText_[i];
  if (colorText_[0] != CR_INVALID) return colorText_[0];
  return RGBA(0, 0, 0, 255);
}

IFont* SWindow::GetFont(DWORD state) const {
  int i = StateIndex4(state);
  if (font_[i]) return font_[i];
  if (font_[0]) return font_[0];
  SApplication* app = SApplication::getSingletonPtr();
  // With no font for the state or for normal, the application's default font is asked for with an
  // empty name.
  return app ? app->GetFont(L"") : nullptr;
}

void SWindow::BeforePaint(IRenderTarget* rt) {
  rt->SelectFont(GetFont(state_));
  rt->SetTextColor(GetTextColor(state_));
}

BOOL SWindow::OnEraseBkgnd(IRenderTarget* rt) {
  CRect rc = GetClientRect();
  if (colorBkgnd_ != CR_INVALID) rt->FillRect(&rc, colorBkgnd_);
  if (bgSkin_) {
    int states = bgSkin_->GetStates();
    int idx = SkinStateIndex(state_);
    // A skin with fewer states than the index is drawn with state 0.
    if (idx >= states) idx = 0;
    bgSkin_->Draw(rt, &rc, static_cast<DWORD>(idx), alpha_);
  }
  return TRUE;
}

void SWindow::OnPaint(IRenderTarget* rt) {
  if (!text_.empty()) {
    BeforePaint(rt);
    CRect rc;
    GetTextRect(&rc);
    UINT fmt = textAlign_;
    // Unless the alignment was set explicitly, text with a newline is drawn multi-line.
    if (!textAlignSet_ && text_.find(L'\n') != std::wstring::npos)
      fmt = (fmt & ~(DT_SINGLELINE | DT_VCENTER)) | DT_WORDBREAK;
    DrawText(rt, text_.c_str(), text_.GetLength(), &rc, fmt);
  }
  // The focus rectangle needs focus, drawFocusRect_ and focusability all together.
  if (IsFocused() && drawFocusRect_ && IsFocusable()) DrawFocus(rt);
}

void SWindow::OnNcPaint(IRenderTarget* rt) {
  // With no margin there is no band to draw; without a skin or a border colour nothing would be
  // drawn.
  if (margin_.IsRectNull()) return;
  if (!ncSkin_ && colorBorder_ == CR_INVALID) return;
  CRect w = rcWindow_, c = GetClientRect();
  // Top and bottom bands span the full width and the side bands fill between them, so corners are
  // painted once.
  CRect bands[4] = {
      CRect(w.left, w.top, w.right, c.top), CRect(w.left, c.bottom, w.right, w.bottom),
      CRect(w.left, c.top, c.left, c.bottom), CRect(c.right, c.top, w.right, c.bottom)};
  for (const CRect& b : bands) {
    if (b.IsRectEmpty()) continue;
    rt->PushClipRect(&b);
    if (colorBorder_ != CR_INVALID) rt->FillRect(&b, colorBorder_);
    if (ncSkin_) {
      int idx = SkinStateIndex(state_);
      if (idx >= ncSkin_->GetStates()) idx = 0;
      // The skin is drawn over the whole window rect but clipped to the band, so only its edges
      // show.
      ncSkin_->Draw(rt, &w, static_cast<DWORD>(idx), alpha_);
    }
    rt->PopClip();
  }
}

void SWindow::DrawText(IRenderTarget* rt, LPCWSTR text, int len, LPRECT rc, UINT format) {
  rt->DrawText(text, len, rc, format);
}

void SWindow::DrawFocus(IRenderTarget* rt) {
  CRect rc = GetClientRect();
  rc.DeflateRect(2, 2);
  rt->DrawRectangle(&rc, RGBA(88, 88, 88, 160));
}

// --- messages ---

BOOL SWindow::ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  result = 0;
  // Decoded for every message but meaningful only for mouse ones; the short casts keep negative
  // coordinates.
  CPoint pt(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
  switch (msg) {
    case WM_CREATE:
      result = OnCreate(reinterpret_cast<void*>(lp));
      return TRUE;
    case WM_DESTROY:
      OnDestroy();
      return TRUE;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wp), CSize(LOWORD(lp), HIWORD(lp)));
      return TRUE;
    case WM_ERASEBKGND:
      result = OnEraseBkgnd(reinterpret_cast<IRenderTarget*>(wp));
      return TRUE;
    case WM_PAINT:
      OnPaint(reinterpret_cast<IRenderTarget*>(wp));
      return TRUE;
    case WM_NCPAINT:
      OnNcPaint(reinterpret_cast<IRenderTarget*>(wp));
      return TRUE;
    case WM_SHOWWINDOW:
      OnShowWindow(static_cast<BOOL>(wp), static_cast<UINT>(lp));
      return TRUE;
    case WM_ENABLE:
      OnEnable(static_cast<BOOL>(wp), static_cast<UINT>(lp));
      return TRUE;
    case WM_LBUTTONDOWN:
      OnLButtonDown(static_cast<UINT>(wp), pt);
      return TRUE;
    case WM_LBUTTONUP:
      OnLButtonUp(static_cast<UINT>(wp), pt);
      return TRUE;
    case WM_LBUTTONDBLCLK:
      OnLButtonDbClk(static_cast<UINT>(wp), pt);
      return TRUE;
    case WM_RBUTTONDOWN:
      OnRButtonDown(static_cast<UINT>(wp), pt);
      return TRUE;
    case WM_RBUTTONUP:
      OnRButtonUp(static_cast<UINT>(wp), pt);
      return TRUE;
    case WM_MOUSEMOVE:
      OnMouseMove(static_cast<UINT>(wp), pt);
      return TRUE;
    case WM_MOUSEHOVER:
      OnMouseHover(static_cast<UINT>(wp), pt);
      return TRUE;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return TRUE;
    case WM_MOUSEWHEEL:
      // The result depends on whether some ancestor handled the wheel.
      return OnMouseWheel(GET_KEYSTATE_WPARAM(wp), GET_WHEEL_DELTA_WPARAM(wp), pt);
    case WM_KEYDOWN:
      OnKeyDown(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
      return TRUE;
    case WM_KEYUP:
      OnKeyUp(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
      return TRUE;
    case WM_CHAR:
      OnChar(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
      return TRUE;
    case WM_SETFOCUS:
      OnSetFocus(static_cast<SWND>(wp));
      return TRUE;
    case WM_KILLFOCUS:
      OnKillFocus(static_cast<SWND>(wp));
      return TRUE;
    case WM_TIMER:
      OnTimer(static_cast<char>(wp));
      return TRUE;
    case WM_CAPTURECHANGED:
      OnCaptureChanged();
      return TRUE;
  }
  // FALSE for any message not listed.
  return FALSE;
}

LRESULT SWindow::SendSwndMessage(UINT msg, WPARAM wp, LPARAM lp, BOOL* handled) {
  // Keeps the window alive while a handler runs, even if the handler destroys it.
  CAutoRefPtr<SWindow> hold(this);
  LRESULT result = 0;
  BOOL h = ProcessSwndMessage(msg, wp, lp, result);
  if (handled) *handled = h;
  return result;
}

bool SWindow::SetTimer(char id, UINT elapse) {
  // Negative timer ids are refused.
  return container_ && id >= 0 && container_->SetSwndTimer(swnd_, id, elapse);
}

void SWindow::KillTimer(char id) {
  if (container_) container_->KillSwndTimer(swnd_, id);
}

BOOL SWindow::OnSetCursor(const CPoint&) {
  // FALSE when no cursor is set, leaving the choice to the caller.
  if (!cursor_) return FALSE;
  ::SetCursor(cursor_);
  return TRUE;
}

void SWindow::OnShowWindow(BOOL show, UINT) {
  std::vector<SWindow*> kids = children_;
  for (SWindow* c : kids) {
    CAutoRefPtr<SWindow> hold(c);
    // Each child is held while its handler runs; destroyed children are skipped, and lp tells
    // whether the parent is opening or closing.
    if (c->destroyed_) continue;
    c->SendSwndMessage(WM_SHOWWINDOW, show, show ? SW_PARENTOPENING : SW_PARENTCLOSING);
  }
}

void SWindow::OnLButtonDown(UINT, CPoint) {
  // The capture keeps the button-up coming to this window even when the pointer leaves it.
  SetCapture();
  ModifyState(WndState_PushDown, 0, true);
}

void SWindow::OnLButtonUp(UINT, CPoint pt) {
  // Read before the state is cleared; a click needs the press to start here and the release to
  // land inside the window.
  bool pushed = (state_ & WndState_PushDown) != 0;
  ReleaseCapture();
  ModifyState(0, WndState_PushDown, true);
  if (pushed && rcWindow_.PtInRect(pt)) OnClick();
}

void SWindow::OnMouseHover(UINT, CPoint) {
  ModifyState(WndState_Hover, 0, true);
  EventSwndMouseHover evt(this);
  FireEvent(evt);
}

void SWindow::OnMouseLeave() {
  ModifyState(0, WndState_Hover, true);
  EventSwndMouseLeave evt(this);
  FireEvent(evt);
}

BOOL SWindow::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  // The wheel bubbles to the parent; a root gives FALSE.
  if (!parent_) return FALSE;
  BOOL handled = FALSE;
  parent_->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(flags, delta), MAKELPARAM(pt.x, pt.y),
                           &handled);
  return handled;
}

void SWindow::OnSetFocus(SWND) {
  Invalidate();
  EventSetFocus evt(this);
  FireEvent(evt);
}

void SWindow::OnKillFocus(SWND) {
  Invalidate();
  EventKillFocus evt(this);
  FireEvent(evt);
}

// --- events ---

bool SWindow::FireEvent(EventArgs& evt) {
  CAutoRefPtr<SWindow> hold(this);
  // Local handlers run first; the container sees the event only if it bubbles and no handler
  // destroyed the window. True when any handler marked it handled.
  evtSet_.FireEvent(evt);
  if (evt.bubbleUp && container_ && !destroyed_) container_->OnFireEvent(evt);
  return evt.handled > 0;
}

bool SWindow::FireCommand() {
  EventCmd evt(this);
  return FireEvent(evt);
}

// --- caption ---

void SCaption::OnLButtonDown(UINT, CPoint) {
  if (!container_) return;
  HWND host = container_->GetHostHwnd();
  // A maximized host is not dragged.
  if (!host || IsZoomed(host)) return;
  // Both the kit's capture and the OS capture are released before the system move, started through
  // WM_SYSCOMMAND with HTCAPTION, takes over the mouse.
  container_->OnReleaseSwndCapture();
  ::ReleaseCapture();
  ::SendMessageW(host, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

}  // namespace SOUI
