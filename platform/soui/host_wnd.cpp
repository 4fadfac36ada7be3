// Native host windows: creation from a layout, painting into a backing
// bitmap (layered with per-pixel alpha when translucent), input routing,
// tooltips, timers and OLE drop dispatch for the windowless controls.
#include "soui/host_wnd.h"

#include <commctrl.h>

#include "base/scoped_gdi.h"
#include "base/scoped_handle.h"
#include "base/window_class.h"
#include "soui/app.h"
#include "soui/log.h"

namespace SOUI {

namespace {

const wchar_t kHostClass[] = L"SOUIHOST";
const UINT UM_UPDATEHOST = WM_APP + 0x700;
const UINT UM_REGISTERDROP = WM_APP + 0x701;
// Timer ids with this bit belong to controls: SetSwndTimer packs the handle above the low 7 bits,
// and the 7-bit id sits below. For swnd 5 and id 3 this gives 0x40000000 | 0x280 | 3.
const UINT_PTR kSwndTimerFlag = 0x40000000;

// The common controls are loaded when the first tooltip is made, not
// imported: loading them registers their classes and hooks theming, which a
// start would pay for before its first window. The module stays loaded
// until exit; false when it or its set-up function can't be had.
bool LoadCommonControls() {
  // The result is computed once and cached for the process, so a failure is not retried on later
  // tooltips.
  static const bool loaded = [] {
    // The module handle is a function-local static, so the library stays loaded until exit.
    static const base::ScopedModule module(LoadLibraryW(L"comctl32.dll"));
    const auto init = base::ModuleFunction<decltype(&::InitCommonControlsEx)>(
        module.get(), "InitCommonControlsEx");
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    return init && init(&icc);
  }();
  return loaded;
}

// Forwards OLE drags to the control under the point that registered a target.
class SDropDispatcher : public IDropTarget {
 public:
  // The dispatcher does not own the map. The host holds one reference per target and releases them
  // in OnDestroy.
  explicit SDropDispatcher(SHostWnd* host, std::map<SWND, IDropTarget*>* targets)
      : host_(host), targets_(targets) {}
  virtual ~SDropDispatcher() { Reset(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
      *ppv = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 1 for the host's reference, which OnDestroy releases.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++ref_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --ref_;
    if (!n) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt,
                                      DWORD* effect) override {
    // Earlier drag state is dropped, and the data object is held so later target changes can pass
    // it to DragEnter. With current_ cleared, DragOver sends DragEnter to the first target found.
    Reset();
    data_ = data;
    if (data_) data_->AddRef();
    return DragOver(keys, pt, effect);
  }

  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
    SWND target = TargetAt(pt);
    // When the registered control under the point changes, the old one gets DragLeave and the new
    // one DragEnter. DragEnter gets a copy of the effect, so only DragOver's effect reaches OLE.
    if (target != current_) {
      if (IDropTarget* old = Find(current_)) old->DragLeave();
      current_ = target;
      if (IDropTarget* t = Find(current_)) {
        DWORD e = *effect;
        t->DragEnter(data_, keys, pt, &e);
      }
    }
    if (IDropTarget* t = Find(current_)) return t->DragOver(keys, pt, effect);
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DragLeave() override {
    if (IDropTarget* t = Find(current_)) t->DragLeave();
    Reset();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    HRESULT hr = S_OK;
    // Only the control that last saw DragOver gets the drop, with the data OLE passes now. The
    // drag state is cleared afterwards either way.
    if (IDropTarget* t = Find(current_)) {
      hr = t->Drop(data, keys, pt, effect);
    } else {
      *effect = DROPEFFECT_NONE;
    }
    Reset();
    return hr;
  }

  void Reset() {
    if (data_) data_->Release();
    data_ = nullptr;
    current_ = 0;
  }

 private:
  IDropTarget* Find(SWND swnd) {
    // Handle 0 and handles whose control no longer exists give no target, even if the map still
    // lists them.
    if (!swnd || !SwndFromHandle(swnd)) return nullptr;
    auto it = targets_->find(swnd);
    return it == targets_->end() ? nullptr : it->second;
  }
  // The walk starts at the deepest control under the screen point, converted to client
  // coordinates, and climbs the parents to the first registered one. A registered container
  // therefore takes drops over its children.
  SWND TargetAt(POINTL ptl) {
    POINT pt = {ptl.x, ptl.y};
    ScreenToClient(host_->m_hWnd, &pt);
    SWindow* root = host_->GetRoot();
    for (SWindow* w = root ? root->SwndFromPoint(CPoint(pt)) : nullptr; w; w = w->GetParent()) {
      if (targets_->count(w->GetSwnd())) return w->GetSwnd();
    }
    return 0;
  }

  ULONG ref_ = 1;
  SHostWnd* host_;
  std::map<SWND, IDropTarget*>* targets_;
  IDataObject* data_ = nullptr;
  SWND current_ = 0;
};

// Whether an attribute names a skin: "skin", "ncSkin", "btnSkin"...
bool IsSkinAttribute(const wchar_t* name) {
  // The match is on a case-insensitive "skin" suffix, so "ncSkin" and "btnSkin" match, and names
  // shorter than four characters never do.
  const size_t n = wcslen(name);
  return n >= 4 && _wcsicmp(name + n - 4, L"skin") == 0;
}

// The skins a layout names, its own attributes and its styles', in document
// order (roughly the order they are first drawn).
void AddSkinNames(SApplication* app, pugi::xml_node node, std::vector<SStringW>* names) {
  // Text, comment and other non-element nodes add nothing and are not descended into.
  if (node.type() != pugi::node_element) return;
  // A node's style skins come before its own attributes. Empty values are skipped, and duplicates
  // are kept.
  if (pugi::xml_attribute cls = node.attribute(L"class")) {
    if (const auto* style = app->GetStyle(cls.value()))
      for (const auto& kv : *style)
        if (IsSkinAttribute(kv.first.c_str()) && !kv.second.empty()) names->push_back(kv.second);
  }
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (IsSkinAttribute(a.name()) && *a.value()) names->push_back(a.value());
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) AddSkinNames(app, c, names);
}

std::vector<SStringW> LayoutSkinNames(SApplication* app, pugi::xml_node root) {
  std::vector<SStringW> names;
  AddSkinNames(app, root, &names);
  return names;
}

}  // namespace

// --- SNativeWnd ---

SNativeWnd::~SNativeWnd() {
  // User data is cleared first, so WndProc handles the destroy messages with DefWindowProcW and
  // OnFinalMessage is not called on an object being destroyed.
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_hWnd);
  }
  m_hWnd = nullptr;
}

bool SNativeWnd::RegisterClass(HINSTANCE inst) {
  base::WindowClassOptions options;
  options.style = CS_DBLCLKS;
  options.cursor = IDC_ARROW;
  options.instance = inst;
  return base::RegisterWindowClass(kHostClass, WndProc, options);
}

HWND SNativeWnd::CreateNative(LPCWSTR title, DWORD style, DWORD exStyle, int x, int y, int cx,
                              int cy, HWND parent) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  if (!RegisterClass(inst)) return nullptr;
  // The object is passed as the creation parameter, and WndProc binds it on WM_NCCREATE.
  return CreateWindowExW(exStyle, kHostClass, title, style, x, y, cx, cy, parent, nullptr, inst,
                         this);
}

LRESULT CALLBACK SNativeWnd::WndProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
  SNativeWnd* self = nullptr;
  // Messages that arrive before WM_NCCREATE find no user data and get default handling.
  if (msg == WM_NCCREATE) {
    self = static_cast<SNativeWnd*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self) self->m_hWnd = hWnd;
  } else {
    self = reinterpret_cast<SNativeWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcW(hWnd, msg, wp, lp);
  LRESULT result = 0;
  if (!self->ProcessWindowMessage(hWnd, msg, wp, lp, result, 0))
    result = DefWindowProcW(hWnd, msg, wp, lp);
  // Nothing touches self after OnFinalMessage, and m_hWnd is already null when it runs, so the
  // override may end the object's use.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
    self->m_hWnd = nullptr;
    self->OnFinalMessage(hWnd);
  }
  return result;
}

BOOL SNativeWnd::CenterWindow(HWND hWndCenter) {
  if (!m_hWnd) return FALSE;
  HWND center = hWndCenter;
  // With no window given, the first child is the reference, then the active window.
  if (!center) {
    center = ::GetWindow(m_hWnd, GW_CHILD);
    if (!center) center = ::GetActiveWindow();
  }
  CRect rcWnd;
  ::GetWindowRect(m_hWnd, &rcWnd);
  CRect rcCenter, rcArea;
  HMONITOR mon = nullptr;
  // The reference must be visible, not minimized, and not this window; otherwise rcCenter stays
  // null and the monitor's work area is used.
  if (center && center != m_hWnd && ::IsWindowVisible(center) && !::IsIconic(center)) {
    ::GetWindowRect(center, &rcCenter);
    mon = MonitorFromWindow(center, MONITOR_DEFAULTTONEAREST);
  } else {
    mon = MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
  }
  MONITORINFO mi = {sizeof(mi)};
  GetMonitorInfoW(mon, &mi);
  rcArea = mi.rcWork;
  if (rcCenter.IsRectNull()) rcCenter = rcArea;
  int x = (rcCenter.left + rcCenter.right) / 2 - rcWnd.Width() / 2;
  int y = (rcCenter.top + rcCenter.bottom) / 2 - rcWnd.Height() / 2;
  // The window is clamped to the work area, and the left and top clamps come last so they win.
  // With a 0..1920 work area, a 2000-wide window and a centered x of -40, the right clamp gives
  // -80 and the left clamp then gives 0.
  if (x + rcWnd.Width() > rcArea.right) x = rcArea.right - rcWnd.Width();
  if (x < rcArea.left) x = rcArea.left;
  if (y + rcWnd.Height() > rcArea.bottom) y = rcArea.bottom - rcWnd.Height();
  if (y < rcArea.top) y = rcArea.top;
  return ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- SRootWindow ---

HRESULT SRootWindow::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
  // These are read by SHostWnd::ApplyHostAttributes. Returning S_FALSE keeps the root window from
  // applying them itself, including pos, since the host sizes the root.
  static const wchar_t* hostOnly[] = {L"title",      L"bigIcon",     L"smallIcon",       L"width",
                                      L"height",     L"translucent", L"appWnd",          L"wndType",
                                      L"toolWindow", L"resizable",   L"sendWheel2Hover", L"minsize",
                                      L"pos"};
  for (const wchar_t* h : hostOnly)
    if (name == h) return S_FALSE;
  return SWindow::SetAttribute(name, value, bLoading);
}

bool SRootWindow::FireEvent(EventArgs& evt) { return SWindow::FireEvent(evt); }

// --- SHostWnd ---

SHostWnd::SHostWnd(LPCWSTR resName) : resName_(resName) {}

SHostWnd::~SHostWnd() {
  // If the window still exists, destroying it runs OnDestroy, which releases root_. The block
  // below releases the root only when that has not already happened.
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  if (root_) {
    root_->DestroySubtree();
    root_->Release();
    root_ = nullptr;
  }
}

HRESULT SHostWnd::SetAttribute(const SStringW& name, const SStringW& value, BOOL) {
  // Only the title can change after creation; it is resolved and pushed to the native window if
  // there is one. Every other name gives E_FAIL.
  if (name == L"title") {
    hostAttr_.title = ResolveText(value);
    if (m_hWnd) SetWindowTextW(m_hWnd, hostAttr_.title.c_str());
    return S_OK;
  }
  return E_FAIL;
}

SWindow* SHostWnd::GetRoot() const { return root_; }

SWindow* SHostWnd::FindChildByID(int id, int nDeep) const {
  return root_ ? root_->FindChildByID(id, nDeep) : nullptr;
}

SWindow* SHostWnd::FindChildByName(LPCWSTR name, int nDeep) const {
  return root_ ? root_->FindChildByName(name, nDeep) : nullptr;
}

bool SHostWnd::LoadLayout(pugi::xml_document& doc) {
  // An empty resource name loads nothing and still succeeds, so the host comes up with an empty
  // root.
  if (resName_.empty()) return true;
  SApplication* app = SApplication::getSingletonPtr();
  return app && app->LoadXmlDocument(doc, resName_);
}

void SHostWnd::ApplyHostAttributes(pugi::xml_node root) {
  // The defaults are restored first, so nothing carries over from an earlier layout.
  hostAttr_ = SHostAttr();
  SApplication* app = SApplication::getSingletonPtr();
  for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
    SStringW name = a.name(), value = a.value();
    if (name == L"title") {
      hostAttr_.title = ResolveText(value);
    } else if (name == L"name") {
      hostAttr_.name = value;
    } else if (name == L"width") {
      hostAttr_.width = value.ToInt();
    } else if (name == L"height") {
      hostAttr_.height = value.ToInt();
    } else if (name == L"translucent") {
      hostAttr_.translucent = value.ToInt() != 0;
    } else if (name == L"appWnd") {
      hostAttr_.appWnd = value.ToInt() != 0;
    } else if (name == L"toolWindow") {
      hostAttr_.toolWindow = value.ToInt() != 0;
    } else if (name == L"resizable") {
      hostAttr_.resizable = value.ToInt() != 0;
    } else if (name == L"sendWheel2Hover") {
      hostAttr_.sendWheel2Hover = value.ToInt() != 0;
    } else if (name == L"wndType") {
      // Names match regardless of case, and anything else becomes WT_UNDEFINE. OnDestroy ends the
      // message loop for every type but WT_NORMAL.
      if (value.CompareNoCase(L"normal") == 0)
        hostAttr_.wndType = SHostAttr::WT_NORMAL;
      else if (value.CompareNoCase(L"appMain") == 0)
        hostAttr_.wndType = SHostAttr::WT_APPMAIN;
      else
        hostAttr_.wndType = SHostAttr::WT_UNDEFINE;
    } else if ((name == L"bigIcon" || name == L"smallIcon") && app) {
      // The system icon metric gives the size asked of LoadIcon: the big one for bigIcon and the
      // small one for smallIcon.
      int def = name == L"bigIcon" ? GetSystemMetrics(SM_CXICON) : GetSystemMetrics(SM_CXSMICON);
      HICON icon = app->LoadIcon(value, def);
      (name == L"bigIcon" ? hostAttr_.bigIcon : hostAttr_.smallIcon) = icon;
    }
  }
}

HWND SHostWnd::Create(HWND parent, int x, int y, int cx, int cy) {
  return Create(parent, WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, 0, x, y, cx, cy);
}

HWND SHostWnd::Create(HWND parent, DWORD style, DWORD exStyle, int x, int y, int cx, int cy) {
  // One native window per object: a second Create returns null.
  if (m_hWnd) return nullptr;
  // The document is kept in layoutDoc_ because OnCreate reads it when WM_CREATE arrives inside
  // CreateNative.
  layoutDoc_.reset(new pugi::xml_document);
  if (!LoadLayout(*layoutDoc_)) {
    LogWrite(0, LOG_LEVEL_ERROR, "soui", __FILE__, __LINE__, "SOUI::SHostWnd::Create",
             "layout %ls not found", resName_.c_str());
    return nullptr;
  }
  // Declarations and comments before the first element are skipped.
  pugi::xml_node root = layoutDoc_->first_child();
  while (root && root.type() != pugi::node_element) root = root.next_sibling();
  if (SApplication* app = SApplication::getSingletonPtr())
    app->PrefetchSkinImages(LayoutSkinNames(app, root));
  ApplyHostAttributes(root);
  // Layout flags only add extended styles; they never remove the caller's.
  if (hostAttr_.translucent) exStyle |= WS_EX_LAYERED;
  if (hostAttr_.appWnd) exStyle |= WS_EX_APPWINDOW;
  if (hostAttr_.toolWindow) exStyle |= WS_EX_TOOLWINDOW;
  // Only when both are zero does the layout's size apply. A single zero keeps the caller's values.
  if (cx == 0 && cy == 0) {
    cx = hostAttr_.width;
    cy = hostAttr_.height;
  }
  return CreateNative(hostAttr_.title.c_str(), style, exStyle, x, y, cx, cy, parent);
}

int SHostWnd::OnCreate(LPCREATESTRUCTW) {
  // A root that already exists is kept, and nothing is rebuilt.
  if (root_) return 0;
  if (hostAttr_.bigIcon) ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, (LPARAM)hostAttr_.bigIcon);
  if (hostAttr_.smallIcon)
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, (LPARAM)hostAttr_.smallIcon);
  CRect rc;
  ::GetClientRect(m_hWnd, &rc);
  // The backing target exists at the client size before any control is built.
  EnsureMemRT(rc.Width(), rc.Height());
  root_ = new SRootWindow(this);
  root_->SetContainer(this);
  // The root has the client rect while its children load from XML. It is emptied before Move, so
  // Move goes from an empty rect to the client rect, not to the same one.
  root_->rcWindow_ = rc;
  pugi::xml_node node = layoutDoc_ ? layoutDoc_->first_child() : pugi::xml_node();
  while (node && node.type() != pugi::node_element) node = node.next_sibling();
  // A <root> element holds the root window's own attributes and the controls;
  // without one the controls sit directly under the layout element.
  if (pugi::xml_node rootNode = node.child(L"root")) node = rootNode;
  root_->InitFromXml(node);
  // Returning -1 from WM_CREATE makes CreateWindowExW fail and return null.
  if (!m_hWnd) return -1;  // a control's creation destroyed the window
  root_->rcWindow_ = CRect();
  root_->Move(rc);
  // Painting waits until the window shows (or the posted update runs), so a
  // window is painted once however it is created, sized and shown.
  OnRedraw(rc);
  // A hidden window is painted later by OnShowWindow, or by the posted update.
  if (::IsWindowVisible(m_hWnd)) UpdateHost();
  return 0;
}

void SHostWnd::OnDestroy() {
  if (tooltip_) ::DestroyWindow(tooltip_);
  tooltip_ = nullptr;
  tipSwnd_ = 0;
  if (dropDispatcher_) {
    // OLE registration is revoked before the dispatcher's reference is dropped.
    if (dropRegistered_) ::RevokeDragDrop(m_hWnd);
    dropRegistered_ = false;
    dropDispatcher_->Release();
    dropDispatcher_ = nullptr;
  }
  for (auto& kv : dropTargets_) kv.second->Release();
  dropTargets_.clear();
  if (root_) {
    SRootWindow* root = root_;
    // root_ is cleared before the subtree is destroyed, so calls made during destruction see no
    // root.
    root_ = nullptr;
    root->DestroySubtree();
    root->Release();
  }
  capture_ = focus_ = hover_ = 0;
  trackingLeave_ = false;
  updatePending_ = false;
  rcInvalid_.SetRectEmpty();
  // Clearing presented_ makes the next layered upload a whole one.
  presented_ = CSize();
  memRT_ = nullptr;
  LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
  LONG exStyle = GetWindowLongW(m_hWnd, GWL_EXSTYLE);
  // Top-level, non-tool windows of any type but WT_NORMAL, including WT_UNDEFINE, post quit code
  // 1.
  if (!(style & WS_CHILD) && !(exStyle & WS_EX_TOOLWINDOW) &&
      hostAttr_.wndType != SHostAttr::WT_NORMAL) {
    PostQuitMessage(1);
  }
}

void SHostWnd::EnsureMemRT(int w, int h) {
  SApplication* app = SApplication::getSingletonPtr();
  // The target is made on the first call and later only resized when the size differs. Without an
  // application or render factory it stays null, and UpdateHost and Present then do nothing.
  if (!memRT_) {
    if (!app || !app->GetRenderFactory()) return;
    app->GetRenderFactory()->CreateRenderTarget(&memRT_, w, h);
  } else if (memRT_->GetSize() != CSize(w, h)) {
    memRT_->Resize(CSize(w, h));
  }
}

void SHostWnd::OnSize(UINT type, CSize size) {
  // A minimized window reports a zero size, which is ignored so the layout is not collapsed.
  if (type == SIZE_MINIMIZED || !root_) return;
  EnsureMemRT(size.cx, size.cy);
  CRect rc(0, 0, size.cx, size.cy);
  root_->Move(rc);
  OnRedraw(rc);
  // Opaque windows rely on the InvalidateRect from OnRedraw and the WM_PAINT that follows.
  // Translucent ones present at once when visible.
  if (hostAttr_.translucent && ::IsWindowVisible(m_hWnd)) UpdateHost();
}

void SHostWnd::OnShowWindow(BOOL show, UINT status) {
  if (!root_) return;
  // The backing is current but for what is pending: paint that and show it.
  // A hidden window's content is uploaded whole again when it shows.
  if (!show) presented_ = CSize();
  if (show) UpdateHost();
  // The held reference keeps the root alive while controls handle the message, even if one of them
  // destroys the host.
  CAutoRefPtr<SWindow> hold(root_);
  root_->SendSwndMessage(WM_SHOWWINDOW, show, status);
}

void SHostWnd::OnRedraw(const CRect& rc) {
  if (!m_hWnd || !root_) return;
  CRect client;
  ::GetClientRect(m_hWnd, &client);
  CRect r;
  // A rect wholly outside the client area adds nothing.
  if (!r.IntersectRect(rc, client)) return;
  // Redraws add up: (0,0,10,10) and then (20,20,30,30) leave (0,0,30,30), painted by a single
  // posted update.
  rcInvalid_ = rcInvalid_ | r;
  if (hostAttr_.translucent) {
    // updatePending_ lets many redraws share one UM_UPDATEHOST until that message clears it.
    if (!updatePending_) {
      updatePending_ = true;
      ::PostMessageW(m_hWnd, UM_UPDATEHOST, 0, 0);
    }
  } else {
    ::InvalidateRect(m_hWnd, &r, FALSE);
  }
}

void SHostWnd::UpdateHost() {
  // inPaint_ stops a control from starting a nested update while the tree is painting.
  if (!m_hWnd || !root_ || !memRT_ || inPaint_) return;
  CRect rc = rcInvalid_;
  // The rect is cleared before painting, so redraws asked for during the paint wait for the next
  // update.
  rcInvalid_.SetRectEmpty();
  if (!rc.IsRectEmpty()) {
    inPaint_ = true;
    // Only the dirty rect is cleared and repainted; the rest of the backing keeps its earlier
    // content.
    memRT_->PushClipRect(&rc);
    memRT_->Clear(&rc);
    SWindow::PaintContext ctx;
    ctx.rcDirty = rc;
    CAutoRefPtr<SWindow> hold(root_);
    root_->PaintTree(memRT_, ctx);
    // memRT_ is checked again because painting can destroy the window, and OnDestroy clears it.
    if (memRT_) memRT_->PopClip();
    inPaint_ = false;
  }
  if (hostAttr_.translucent) {
    // Nothing new once the system holds the whole content.
    if (!rc.IsRectEmpty() || presented_ != memRT_->GetSize()) Present(rc);
  } else if (!rc.IsRectEmpty()) {
    Present(rc);
  }
}

void SHostWnd::Present(const CRect& rc) {
  if (!m_hWnd || !memRT_) return;
  ScopedRenderTargetDC lent(memRT_);
  HDC memDC = lent.get();
  if (hostAttr_.translucent) {
    CSize sz = memRT_->GetSize();
    if (sz.cx <= 0 || sz.cy <= 0) return;
    POINT src = {0, 0};
    SIZE size = sz;
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The first upload (and one after a resize) is whole; later ones send
    // only what changed, which under Wine saves most of the cost.
    CRect dirty(0, 0, sz.cx, sz.cy);
    // A partial upload needs an earlier whole one at this size and a dirty rect inside the
    // backing. presented_ changes only on success, so a failed upload is sent whole next time.
    const bool part = presented_ == sz && dirty.IntersectRect(dirty, rc);
    UPDATELAYEREDWINDOWINFO info = {sizeof(info)};
    base::ScopedGetDC screen(nullptr);
    info.hdcDst = screen.get();
    info.psize = &size;
    info.hdcSrc = memDC;
    info.pptSrc = &src;
    info.pblend = &bf;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = part ? &dirty : nullptr;
    if (::UpdateLayeredWindowIndirect(m_hWnd, &info)) presented_ = sz;
  } else {
    // Opaque windows copy just the rect from the backing to the same place on the window.
    base::ScopedGetDC dc(m_hWnd);
    ::BitBlt(dc.get(), rc.left, rc.top, rc.Width(), rc.Height(), memDC, rc.left, rc.top, SRCCOPY);
  }
}

void SHostWnd::OnPaintNative() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  // The system's paint rect joins the pending one. For translucent windows BeginPaint and EndPaint
  // only validate, and the merged rect waits for the next update.
  rcInvalid_ = rcInvalid_ | CRect(ps.rcPaint);
  CRect rc = rcInvalid_;
  if (!hostAttr_.translucent && memRT_) {
    rcInvalid_ = rc;
    // Paint the backing, then copy what the system asked for.
    CRect want = rc | CRect(ps.rcPaint);
    // UpdateHost paints the backing. The blit below then covers the paint DC's own clip, which a
    // Present through a separate DC does not satisfy.
    UpdateHost();
    ScopedRenderTargetDC mem(memRT_);
    ::BitBlt(dc, want.left, want.top, want.Width(), want.Height(), mem.get(), want.left, want.top,
             SRCCOPY);
  }
  EndPaint(m_hWnd, &ps);
}

IRenderTarget* SHostWnd::OnGetRenderTarget(const CRect& rc, DWORD flags, SWindow* below) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app || !app->GetRenderFactory()) return nullptr;
  IRenderTarget* rt = nullptr;
  // The temporary target is the size of rc, and its viewport offset lets the control draw in host
  // coordinates.
  if (!app->GetRenderFactory()->CreateRenderTarget(&rt, rc.Width(), rc.Height())) return nullptr;
  rt->SetViewportOrg(CPoint(-rc.left, -rc.top));
  // With OLEDC_PAINTBKGND the tree is painted into it up to the given control, so the caller draws
  // over what lies below it.
  if ((flags & OLEDC_PAINTBKGND) && root_) {
    SWindow::PaintContext ctx;
    ctx.rcDirty = rc;
    ctx.stopAt = below;
    root_->PaintTree(rt, ctx);
  }
  return rt;
}

// The caller's target is copied into the backing at rc and presented at once. The target is
// released even when the window is gone.
void SHostWnd::OnReleaseRenderTarget(IRenderTarget* rt, const CRect& rc, DWORD) {
  if (memRT_ && m_hWnd) {
    memRT_->PushClipRect(&rc);
    memRT_->BitBlt(&rc, rt, rc.left, rc.top, SRCCOPY);
    memRT_->PopClip();
    Present(rc);
  }
  rt->Release();
}

// The result is true only when an entry of the host's event map matched.
bool SHostWnd::OnFireEvent(EventArgs& evt) { return _HandleEvent(&evt); }

SWND SHostWnd::OnSetSwndCapture(SWND swnd) {
  SWND old = capture_;
  // The native window takes the mouse capture whenever any control captures. The previous holder
  // is returned.
  if (m_hWnd && ::GetCapture() != m_hWnd) ::SetCapture(m_hWnd);
  capture_ = swnd;
  return old;
}

bool SHostWnd::OnReleaseSwndCapture() {
  // Returns false when no control holds the capture; the native capture is released only if this
  // window has it.
  if (!capture_) return false;
  capture_ = 0;
  if (m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
  return true;
}

void SHostWnd::OnSetSwndFocus(SWND swnd) {
  if (swnd == focus_) return;
  if (swnd && m_hWnd && ::GetFocus() != m_hWnd) {
    SWND keep = focus_;
    // SetFocus delivers WM_SETFOCUS at once, and that handler forwards to focus_. Clearing focus_
    // for the moment keeps that message from reaching the old control, which gets WM_KILLFOCUS
    // below.
    focus_ = 0;  // the native focus message must not reach the old control
    ::SetFocus(m_hWnd);
    focus_ = keep;
  }
  SWND old = focus_;
  focus_ = swnd;
  if (SWindow* w = SwndFromHandle(old)) w->SendSwndMessage(WM_KILLFOCUS, swnd);
  // A kill-focus handler that moved focus elsewhere cancels the set-focus to swnd.
  if (focus_ != swnd) return;
  if (SWindow* w = SwndFromHandle(swnd)) w->SendSwndMessage(WM_SETFOCUS, old);
}

bool SHostWnd::RegisterDragDrop(SWND swnd, IDropTarget* target) {
  if (!m_hWnd || !target) return false;
  // The dispatcher is made once per window and shared by all controls.
  if (!dropDispatcher_) {
    dropDispatcher_ = new SDropDispatcher(this, &dropTargets_);
    // Registering with OLE costs a few milliseconds; a hidden window does it
    // from its message loop, once shown, when a drop can first reach it.
    if (::IsWindowVisible(m_hWnd)) {
      RegisterDropDispatcher();
    } else {
      ::PostMessageW(m_hWnd, UM_REGISTERDROP, 0, 0);
    }
  }
  // The new target is referenced before an old entry is released, so registering the same target
  // again for the same handle keeps it alive.
  target->AddRef();
  auto it = dropTargets_.find(swnd);
  if (it != dropTargets_.end()) it->second->Release();
  dropTargets_[swnd] = target;
  return true;
}

void SHostWnd::RegisterDropDispatcher() {
  // OLE registration happens at most once per window until OnDestroy revokes it.
  if (!dropDispatcher_ || dropRegistered_) return;
  // Fails without OLE; the map still works.
  dropRegistered_ = SUCCEEDED(::RegisterDragDrop(m_hWnd, dropDispatcher_));
}

bool SHostWnd::RevokeDragDrop(SWND swnd) {
  // Only the control's entry goes. The window's own OLE registration stays until OnDestroy.
  auto it = dropTargets_.find(swnd);
  if (it == dropTargets_.end()) return false;
  it->second->Release();
  dropTargets_.erase(it);
  return true;
}

bool SHostWnd::SetSwndTimer(SWND swnd, char id, UINT elapse) {
  // id must be 0..127 to fit the low 7 bits, and swnd below 2^23 keeps the shifted handle under
  // the flag bit.
  if (!m_hWnd || id < 0 || swnd >= (1u << 23)) return false;
  return ::SetTimer(m_hWnd, kSwndTimerFlag | (static_cast<UINT_PTR>(swnd) << 7) | id, elapse,
                    nullptr) != 0;
}

void SHostWnd::KillSwndTimer(SWND swnd, char id) {
  if (m_hWnd) ::KillTimer(m_hWnd, kSwndTimerFlag | (static_cast<UINT_PTR>(swnd) << 7) | id);
}

void SHostWnd::OnTimerNative(UINT_PTR id) {
  // Unpacks the handle and the 7-bit id from the layout made by SetSwndTimer. 0x40000283 gives
  // swnd 5 and id 3.
  SWND swnd = static_cast<SWND>((id & ~kSwndTimerFlag) >> 7);
  SWindow* w = SwndFromHandle(swnd);
  if (!w) {
    ::KillTimer(m_hWnd, id);
    return;
  }
  w->SendSwndMessage(WM_TIMER, id & 0x7F);
}

// The tooltip window is made on the first mouse message: creating it costs
// more than the rest of a host's creation under Wine.
bool SHostWnd::EnsureTooltip() {
  if (tooltip_) return true;
  if (!m_hWnd || !LoadCommonControls()) return false;
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (!tooltip_) return false;
  // One tool, id 1, covers the whole host. It starts with empty text and inactive; OnUpdateTooltip
  // moves its rect and sets the text per hovered control.
  TOOLINFOW ti = {};
  ti.cbSize = sizeof(ti);
  ti.hwnd = m_hWnd;
  ti.uId = 1;
  ti.lpszText = const_cast<LPWSTR>(L"");
  ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, (LPARAM)&ti);
  ::SendMessageW(tooltip_, TTM_ACTIVATE, FALSE, 0);
  ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 400);
  return true;
}

void SHostWnd::OnUpdateTooltip() {
  // Before anything is hovered and before a tooltip exists, nothing is created.
  if (!tooltip_ && !hover_) return;  // nothing hovered yet: nothing to show
  if (!EnsureTooltip()) return;
  SWindow* w = SwndFromHandle(hover_);
  // A hidden control and no control both give empty text, which deactivates the tooltip below.
  SStringW text = (w && w->IsVisible(true)) ? w->GetToolTipText() : SStringW();
  TOOLINFOW ti = {};
  ti.cbSize = sizeof(ti);
  ti.hwnd = m_hWnd;
  ti.uId = 1;
  ti.rect = w ? w->GetWindowRect() : CRect();
  ::SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, (LPARAM)&ti);
  ti.lpszText = const_cast<LPWSTR>(text.c_str());
  ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, (LPARAM)&ti);
  ::SendMessageW(tooltip_, TTM_ACTIVATE, text.empty() ? FALSE : TRUE, 0);
  tipSwnd_ = hover_;
}

void SHostWnd::SetHover(SWND swnd, UINT flags, CPoint pt) {
  if (swnd == hover_) return;
  SWND old = hover_;
  hover_ = swnd;
  // The old control's leave handler may change hover_ or destroy the window; either one ends the
  // change here.
  if (SWindow* w = SwndFromHandle(old)) w->SendSwndMessage(WM_MOUSELEAVE);
  if (hover_ != swnd || !m_hWnd) return;
  if (SWindow* w = SwndFromHandle(swnd)) {
    // A disabled control still becomes hover_ and gets its tooltip, but no hover message.
    if (!w->IsDisabled(true)) w->SendSwndMessage(WM_MOUSEHOVER, flags, MAKELPARAM(pt.x, pt.y));
  }
  OnUpdateTooltip();
}

// The window class asks for double clicks, but controls count their own
// clicks: the second press of a double click reaches them as a press, so a
// control whose message map lists no double-click message still gets it.
static UINT PressOfDoubleClick(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDBLCLK:
      return WM_LBUTTONDOWN;
    case WM_RBUTTONDBLCLK:
      return WM_RBUTTONDOWN;
    case WM_MBUTTONDBLCLK:
      return WM_MBUTTONDOWN;
  }
  return msg;
}

LRESULT SHostWnd::OnMouseEvent(UINT msg, WPARAM wp, LPARAM lp) {
  if (!root_) return 0;
  msg = PressOfDoubleClick(msg);
  HWND hwnd = m_hWnd;
  // The short casts keep coordinates left of or above the client area negative during captured
  // drags.
  CPoint pt(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
  if (msg == WM_MOUSELEAVE) {
    trackingLeave_ = false;
    // While a control holds the capture, a native leave keeps its hover state.
    if (!capture_) SetHover(0, 0, pt);
    return 0;
  }
  if (msg == WM_MOUSEWHEEL) {
    ::ScreenToClient(hwnd, &pt);
    SWND target = hostAttr_.sendWheel2Hover ? hover_ : (focus_ ? focus_ : hover_);
    if (SWindow* w = SwndFromHandle(target)) {
      if (!w->IsDisabled(true)) w->SendSwndMessage(msg, wp, MAKELPARAM(pt.x, pt.y));
    }
    return 0;
  }
  if (EnsureTooltip()) {
    MSG m = {hwnd, msg, wp, lp, static_cast<DWORD>(GetMessageTime()), {}};
    ::SendMessageW(tooltip_, TTM_RELAYEVENT, 0, (LPARAM)&m);
  }
  // Leave tracking is armed once and armed again after each WM_MOUSELEAVE resets the flag.
  if (!trackingLeave_) {
    TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, hwnd, 0};
    trackingLeave_ = ::TrackMouseEvent(&tme) != FALSE;
  }
  // A control destroyed while it held the capture gives it back here.
  if (capture_ && !SwndFromHandle(capture_)) OnReleaseSwndCapture();
  SWindow* hit = root_->SwndFromPoint(pt, true);
  SWND hitSwnd = hit ? hit->GetSwnd() : 0;
  if (msg == WM_MOUSEMOVE) {
    if (capture_) {
      SWindow* cap = SwndFromHandle(capture_);
      // With a capture held, only the captured control can be hovered, and only while the pointer
      // is inside its rect.
      SetHover(cap && cap->GetWindowRect().PtInRect(pt) ? capture_ : 0, static_cast<UINT>(wp), pt);
    } else {
      SetHover(hitSwnd, static_cast<UINT>(wp), pt);
    }
    // Hover handlers may destroy the window.
    if (!m_hWnd) return 0;
  }
  bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
  // A press on an enabled, focusable control moves focus before the press is delivered.
  if (press && hit && !hit->IsDisabled(true)) {
    if (hit->IsFocusable()) OnSetSwndFocus(hitSwnd);
    if (!m_hWnd) return 0;
  }
  // The captured control receives every remaining mouse message, even ones over other controls,
  // with the original client lParam.
  SWND target = capture_ ? capture_ : hitSwnd;
  SWindow* w = SwndFromHandle(target);
  if (!w || w->IsDisabled(true)) return 0;
  CAutoRefPtr<SWindow> hold(w);
  w->SendSwndMessage(msg, wp, lp);
  return 0;
}

LRESULT SHostWnd::OnKeyEvent(UINT msg, WPARAM wp, LPARAM lp, BOOL* handled) {
  *handled = FALSE;
  // Keys go only to the focused, enabled control. Its handled flag decides whether DefWindowProcW
  // also runs.
  SWindow* w = SwndFromHandle(focus_);
  if (!w || w->IsDisabled(true)) return 0;
  CAutoRefPtr<SWindow> hold(w);
  return w->SendSwndMessage(msg, wp, lp, handled);
}

BOOL SHostWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& lResult, DWORD) {
  lResult = 0;
  // Returning TRUE skips DefWindowProcW. WM_SHOWWINDOW and WM_CANCELMODE return FALSE so default
  // handling also runs.
  switch (uMsg) {
    case WM_CREATE:
      lResult = OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam));
      return TRUE;
    case WM_DESTROY:
      OnDestroy();
      return TRUE;
    case WM_SIZE:
      OnSize(static_cast<UINT>(wParam), CSize(LOWORD(lParam), HIWORD(lParam)));
      return TRUE;
    case WM_SHOWWINDOW:
      OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
      return FALSE;
    case WM_PAINT:
      OnPaintNative();
      return TRUE;
    case WM_ERASEBKGND:
      // Reporting the background as erased stops the system from erasing over the backing's
      // content.
      lResult = 1;
      return TRUE;
    case UM_UPDATEHOST:
      // The flag is cleared before updating, so a redraw asked for during this paint posts a new
      // update.
      updatePending_ = false;
      UpdateHost();
      return TRUE;
    case UM_REGISTERDROP:
      RegisterDropDispatcher();
      return TRUE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_MOUSELEAVE:
      lResult = OnMouseEvent(uMsg, wParam, lParam);
      return TRUE;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_IME_SETCONTEXT:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_CHAR: {
      BOOL handled = FALSE;
      lResult = OnKeyEvent(uMsg, wParam, lParam, &handled);
      return handled;
    }
    case WM_SETFOCUS:
      // Native focus changes are forwarded to the focused control with no other window in wParam.
      if (SWindow* w = SwndFromHandle(focus_)) w->SendSwndMessage(WM_SETFOCUS, 0);
      return TRUE;
    case WM_KILLFOCUS:
      if (SWindow* w = SwndFromHandle(focus_)) w->SendSwndMessage(WM_KILLFOCUS, 0);
      return TRUE;
    case WM_CAPTURECHANGED:
      // Capture taken by another window clears the control's handle before it is told, with lParam
      // naming the new holder. Capture moving to this window itself is ignored.
      if (capture_ && reinterpret_cast<HWND>(lParam) != hWnd) {
        SWND cap = capture_;
        capture_ = 0;
        if (SWindow* w = SwndFromHandle(cap)) w->SendSwndMessage(WM_CAPTURECHANGED, 0, lParam);
      }
      return TRUE;
    case WM_CANCELMODE:
      if (SWindow* w = SwndFromHandle(capture_)) w->SendSwndMessage(WM_CANCELMODE);
      return FALSE;
    case WM_SETCURSOR: {
      // Only client-area cursors are handled here; other areas get default handling.
      if (LOWORD(lParam) != HTCLIENT || !root_) return FALSE;
      CPoint pt;
      ::GetCursorPos(&pt);
      ::ScreenToClient(hWnd, &pt);
      SWindow* w = SwndFromHandle(capture_);
      // The captured control sets the cursor first, then the control under the point. The arrow is
      // the fallback, and the message is always reported handled.
      if (!w) w = root_->SwndFromPoint(pt, true);
      if (w && w->OnSetCursor(pt)) {
        lResult = TRUE;
        return TRUE;
      }
      ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
      lResult = TRUE;
      return TRUE;
    }
    case WM_TIMER:
      // Timers without the control flag go to default handling.
      if (wParam & kSwndTimerFlag) {
        OnTimerNative(wParam);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace SOUI
