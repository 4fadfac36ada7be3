// SWindow: the kit's windowless control, its tree, layout, painting and input.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <vector>

#include "pugixml.hpp"
#include "soui/events.h"
#include "soui/object.h"
#include "soui/render.h"
#include "soui/skin.h"

namespace SOUI {

class SWindow;
typedef DWORD SWND;  // a window's handle; 0 is none

// Looks a window up by handle; null once it is destroyed.
SWindow* SwndFromHandle(SWND swnd);

// Flags of GetRenderTarget.
enum {
  OLEDC_NODRAW = 0,     // the target starts transparent
  OLEDC_OFFSCREEN = 1,  // as NODRAW, kept for names' sake
  OLEDC_PAINTBKGND = 2  // the kit paints what lies beneath the window first
};

// Relations for GetWindow.
enum { GSW_FIRSTCHILD = 0, GSW_LASTCHILD, GSW_PREVSIBLING, GSW_NEXTSIBLING, GSW_PARENT, GSW_OWNER };

// What a window needs of the native window that hosts it (SHostWnd).
struct ISwndContainer {
  virtual ~ISwndContainer() = default;
  virtual HWND GetHostHwnd() = 0;
  // Hands an event to the host's event map; true when handled.
  virtual bool OnFireEvent(EventArgs& evt) = 0;
  virtual void OnRedraw(const CRect& rc) = 0;
  virtual SWND OnGetSwndCapture() = 0;
  virtual SWND OnSetSwndCapture(SWND swnd) = 0;
  virtual bool OnReleaseSwndCapture() = 0;
  virtual SWND GetFocus() = 0;
  virtual void OnSetSwndFocus(SWND swnd) = 0;
  virtual SWND GetHover() = 0;
  // A target for rc (host client coordinates; its viewport maps them).
  virtual IRenderTarget* OnGetRenderTarget(const CRect& rc, DWORD flags, SWindow* below) = 0;
  // Shows the target's pixels on the window and releases it.
  virtual void OnReleaseRenderTarget(IRenderTarget* rt, const CRect& rc, DWORD flags) = 0;
  virtual bool RegisterDragDrop(SWND swnd, IDropTarget* target) = 0;
  virtual bool RevokeDragDrop(SWND swnd) = 0;
  virtual bool SetSwndTimer(SWND swnd, char id, UINT elapse) = 0;
  virtual void KillSwndTimer(SWND swnd, char id) = 0;
  virtual bool IsTranslucent() const = 0;
  virtual void OnUpdateTooltip() = 0;
};

// One coordinate of a "pos" attribute.
struct PosItem {
  enum Type {
    Abs,       // n from the parent's left/top
    FromEnd,   // -n from the parent's right/bottom
    Center,    // |n from the parent's centre
    Percent,   // %n of the parent's size
    PrevFar,   // [n from the previous sibling's right/bottom
    PrevNear,  // {n from the previous sibling's left/top
    NextNear,  // ]n from the next sibling's left/top
    NextFar,   // }n from the next sibling's right/bottom
    Size       // @n: size (x2/y2 only)
  };
  Type type = Abs;
  float value = 0;
};

// Parses "pos"; false (and count 0) for a malformed value. count is 0, 2 or 4.
bool ParsePos(const SStringW& text, PosItem items[4], int* count);

// Width/height: a number, "full" (the parent's size) or "wrap" (the content).
struct SizeSpec {
  enum Mode { Unset, Fixed, Full, Wrap };
  Mode mode = Unset;
  int value = 0;
};

class SWindow : public TObjRefImpl<IObjRef>, public IObject {
 public:
  static LPCWSTR GetClassName() { return L"window"; }
  static LPCWSTR BaseClassName() { return L""; }
  static int GetClassType() { return Window; }
  LPCWSTR GetObjectClass() const override { return GetClassName(); }
  int GetObjectType() const override { return Window; }
  bool IsClass(LPCWSTR cls) const override { return cls && _wcsicmp(cls, GetClassName()) == 0; }

  SWindow();

  SWND GetSwnd() const { return swnd_; }
  ISwndContainer* GetContainer() const { return container_; }
  void SetContainer(ISwndContainer* c);

  // --- identity ---
  int GetID() const override { return id_; }
  void SetID(int id) { id_ = id; }
  LPCWSTR GetName() const override { return name_.c_str(); }
  void SetName(LPCWSTR name) { name_ = name; }
  SStringW GetWindowText() const { return text_; }
  virtual void SetWindowText(LPCWSTR text);
  SStringW GetToolTipText() const { return tip_; }
  void SetToolTipText(LPCWSTR tip) { tip_ = tip; }
  ULONG_PTR GetUserData() const { return userData_; }
  void SetUserData(ULONG_PTR d) { userData_ = d; }

  // --- tree ---
  SWindow* GetParent() const { return parent_; }
  SWindow* GetRoot() const;
  SWindow* GetWindow(int relation) const;
  int GetChildrenCount() const { return static_cast<int>(children_.size()); }
  SWindow* GetChild(int index) const;
  // Inserts after `after` (null: at the end). The parent holds a reference.
  void InsertChild(SWindow* child, SWindow* after = nullptr);
  // Unlinks without destroying; the caller gets the parent's reference.
  bool RemoveChild(SWindow* child);
  // Destroys the child and its subtree (WM_DESTROY to each) and drops it.
  bool DestroyChild(SWindow* child);
  void DestroyAllChildren();
  // Searches children to nDeep levels (-1: all).
  SWindow* FindChildByID(int id, int nDeep = -1) const;
  SWindow* FindChildByName(LPCWSTR name, int nDeep = -1) const;
  // As FindChildByID, also checking the class; on failure logs the kit's
  // warning and returns null.
  template <class T>
  T* FindChildByID2(int id, int nDeep = -1) const {
    SWindow* p = FindChildByID(id, nDeep);
    if (!p || !p->IsClass(T::GetClassName())) {
      LogFindFailure(T::GetClassName(), id, nDeep);
      return nullptr;
    }
    return static_cast<T*>(p);
  }
  template <class T>
  T* FindChildByName2(LPCWSTR name, int nDeep = -1) const {
    SWindow* p = FindChildByName(name, nDeep);
    return (p && p->IsClass(T::GetClassName())) ? static_cast<T*>(p) : nullptr;
  }
  // Builds children from XML elements (class by tag name); true when all made.
  virtual bool CreateChildren(pugi::xml_node xmlNode);
  // Applies a node's attributes (its class style first), then builds its
  // children and calls OnInitFinished.
  virtual bool InitFromXml(pugi::xml_node xmlNode);
  // The deepest visible window at pt (host client coordinates).
  virtual SWindow* SwndFromPoint(CPoint pt, bool includeDisabled = true);

  // --- attributes ---
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  // Runs after an attribute: refreshes what the result asks for.
  virtual HRESULT AfterAttribute(const SStringW& name, const SStringW& value, BOOL bLoading,
                                 HRESULT hr);
  SStringW GetAttribute(const SStringW& name) const;
  // Applies the attributes of a named style ("class").
  void ApplyStyle(LPCWSTR className);

  // --- geometry (host client coordinates) ---
  void GetWindowRect(LPRECT rc) const { *rc = rcWindow_; }
  CRect GetWindowRect() const { return rcWindow_; }
  // Window rectangle less the margins (the nc border).
  virtual void GetClientRect(LPRECT rc) const;
  CRect GetClientRect() const {
    CRect rc;
    GetClientRect(&rc);
    return rc;
  }
  // Client rectangle less the padding; where the text goes.
  virtual void GetTextRect(LPRECT rc);
  // Moves the window (and lays its children out); sends WM_SIZE on a size change.
  void Move(LPCRECT rc);
  // Lays the children out inside GetChildrenLayoutRect.
  virtual void UpdateChildrenPosition();
  virtual CRect GetChildrenLayoutRect();
  // The size the window wants when the layout leaves it open.
  virtual CSize GetDesiredSize(int parentWidth, int parentHeight);
  // Asks the parent to lay its children out again (after a size or pos change).
  void RequestRelayout();
  const PosItem* GetPosItems(int* count) const {
    *count = posCount_;
    return pos_;
  }
  SizeSpec GetWidthSpec() const { return width_; }
  SizeSpec GetHeightSpec() const { return height_; }
  CRect GetMargin() const { return margin_; }

  // --- state ---
  DWORD GetState() const { return state_; }
  // Adds and removes state bits; fires EventSwndStateChanged; repaints.
  DWORD ModifyState(DWORD add, DWORD remove, bool update = false);
  // Own flag only, or the whole chain of parents too.
  bool IsVisible(bool checkParent = false) const;
  void SetVisible(bool visible, bool update = true);
  bool IsDisabled(bool checkParent = false) const;
  void EnableWindow(bool enable, bool update = true);
  bool IsChecked() const { return (state_ & WndState_Check) != 0; }
  // Fires nothing but the state change.
  virtual void SetCheck(bool check);
  virtual bool IsFocusable() const;
  void SetFocusable(bool f) { focusable_ = f; }
  bool IsDrawFocusRect() const { return drawFocusRect_; }
  void SetDrawFocusRect(bool b) { drawFocusRect_ = b; }
  bool IsMsgTransparent() const { return msgTransparent_; }
  bool IsClipClient() const { return clipClient_; }
  void SetClipClient(bool b) { clipClient_ = b; }
  bool IsFocused() const;
  void SetFocus();
  void KillFocus();
  SWND SetCapture();
  bool ReleaseCapture();
  bool IsCaptured() const;

  // --- painting ---
  void Invalidate();
  void InvalidateRect(LPCRECT rc);
  // A target for rc (host client coordinates); with OLEDC_PAINTBKGND what
  // lies beneath this window is painted into it first. Give it back with
  // ReleaseRenderTarget, which shows it on the window.
  IRenderTarget* GetRenderTarget(LPCRECT rc, DWORD flags = OLEDC_NODRAW);
  void ReleaseRenderTarget(IRenderTarget* rt);
  // Paints this window and its subtree into rt, clipped to rcDirty. Painting
  // ends (stopped set) when `stopAt` is reached.
  struct PaintContext {
    CRect rcDirty;
    SWindow* stopAt = nullptr;
    bool stopped = false;
  };
  void PaintTree(IRenderTarget* rt, PaintContext& ctx);
  ISkinObj* GetBkgndSkin() const { return bgSkin_; }
  ISkinObj* GetNcSkin() const { return ncSkin_; }
  void SetBkgndSkin(ISkinObj* skin) { bgSkin_ = skin; }
  COLORREF GetBkgndColor() const { return colorBkgnd_; }
  COLORREF GetTextColor(DWORD state) const;
  IFont* GetFont(DWORD state) const;
  UINT GetTextAlign() const { return textAlign_; }
  BYTE GetAlpha() const { return alpha_; }

  // --- messages ---
  // The window's message map; true when handled. Overrides pass what they
  // don't take to the base class.
  virtual BOOL ProcessSwndMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  LRESULT SendSwndMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0, BOOL* handled = nullptr);
  // Timers of this window; ids are 0..127.
  bool SetTimer(char id, UINT elapse);
  void KillTimer(char id);
  // WM_GETDLGCODE-like: which keys the window wants (DLGC_*).
  virtual UINT OnGetDlgCode() { return 0; }
  // Sets the cursor for pt; true when done.
  virtual BOOL OnSetCursor(const CPoint& pt);

  // --- events ---
  SEventSet* GetEventSet() { return &evtSet_; }
  // To the window's subscribers, then (unless bubbleUp was cleared) to the
  // host's event map. True when someone handled it.
  virtual bool FireEvent(EventArgs& evt);
  bool FireCommand();

  bool IsDestroyed() const { return destroyed_; }

 protected:
  ~SWindow() override;

  // Message handlers run by the default message map.
  virtual int OnCreate(void* cs) { return 0; }
  virtual void OnDestroy();
  virtual void OnSize(UINT type, CSize size) {}
  virtual BOOL OnEraseBkgnd(IRenderTarget* rt);
  virtual void OnPaint(IRenderTarget* rt);
  virtual void OnNcPaint(IRenderTarget* rt);
  virtual void OnShowWindow(BOOL show, UINT status);
  virtual void OnEnable(BOOL enable, UINT status) {}
  virtual void OnLButtonDown(UINT flags, CPoint pt);
  virtual void OnLButtonUp(UINT flags, CPoint pt);
  virtual void OnLButtonDbClk(UINT flags, CPoint pt) { OnLButtonDown(flags, pt); }
  virtual void OnRButtonDown(UINT flags, CPoint pt) {}
  virtual void OnRButtonUp(UINT flags, CPoint pt) {}
  virtual void OnMouseMove(UINT flags, CPoint pt) {}
  virtual void OnMouseHover(UINT flags, CPoint pt);
  virtual void OnMouseLeave();
  // Unhandled wheel goes to the parent.
  virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
  virtual void OnKeyDown(UINT ch, UINT rep, UINT flags) {}
  virtual void OnKeyUp(UINT ch, UINT rep, UINT flags) {}
  virtual void OnChar(UINT ch, UINT rep, UINT flags) {}
  virtual void OnSetFocus(SWND oldFocus);
  virtual void OnKillFocus(SWND newFocus);
  virtual void OnTimer(char id) {}
  virtual void OnCaptureChanged() {}
  // A click: pressed and released inside the window.
  virtual void OnClick() { FireCommand(); }
  virtual void OnStateChanged(DWORD oldState, DWORD newState) {}
  // After the XML node was applied and the children were made.
  virtual void OnInitFinished(pugi::xml_node xmlNode) {}

  // Drawing helpers for controls.
  virtual void DrawText(IRenderTarget* rt, LPCWSTR text, int len, LPRECT rc, UINT format);
  virtual void DrawFocus(IRenderTarget* rt);
  void BeforePaint(IRenderTarget* rt);  // font and colour of the current state

  void LogFindFailure(LPCWSTR className, int id, int nDeep) const;
  void DestroySubtree();  // WM_DESTROY to children then self

  SWND swnd_;
  ISwndContainer* container_ = nullptr;
  SWindow* parent_ = nullptr;
  std::vector<SWindow*> children_;
  int id_ = 0;
  bool explicitId_ = false;
  SStringW name_;
  SStringW text_;
  SStringW tip_;
  SStringW class_;
  ULONG_PTR userData_ = 0;

  CRect rcWindow_;
  PosItem pos_[4];
  int posCount_ = 0;
  SizeSpec width_, height_;
  float offsetX_ = 0, offsetY_ = 0;
  CRect margin_;
  CRect padding_;

  DWORD state_ = WndState_Normal;
  bool visible_ = true;
  bool focusable_ = false;
  bool drawFocusRect_ = true;
  bool msgTransparent_ = false;
  bool clipClient_ = false;
  bool destroyed_ = false;
  bool created_ = false;

  CAutoRefPtr<ISkinObj> bgSkin_;
  CAutoRefPtr<ISkinObj> ncSkin_;
  COLORREF colorBkgnd_ = CR_INVALID;
  COLORREF colorBorder_ = CR_INVALID;
  COLORREF colorText_[4] = {CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID};
  CAutoRefPtr<IFont> font_[4];
  UINT textAlign_ = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
  bool textAlignSet_ = false;
  HCURSOR cursor_ = nullptr;
  BYTE alpha_ = 255;

  SEventSet evtSet_;

  friend class SHostWnd;
};

// "caption": dragging it moves the host window; a double click maximises a
// resizable host.
class SCaption : public SWindow {
  SOUI_CLASS_NAME(SCaption, SWindow, L"caption")
 protected:
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonUp(UINT flags, CPoint pt) override {}
  void OnLButtonDbClk(UINT flags, CPoint pt) override {}
};

// Parses "#rgb", "#rrggbb", "#rrggbbaa", "rgb(r,g,b)", "rgba(r,g,b,a)" and
// "@color/name"; false for anything else.
bool ParseColor(const SStringW& text, COLORREF* out);
// Fills lf from a descriptor "face:x,size:n,bold:1,italic:1,underline:1,
// strike:1,adding:n" over the default font.
void ParseFontDesc(const SStringW& desc, const LOGFONTW& base, LOGFONTW* lf);
// "@string/name" resolves to the string value; "\n" and "\t" escapes expand.
SStringW ResolveText(const SStringW& text);
// "l,t,r,b" or one number for all four.
CRect ParseRect4(const SStringW& text);

}  // namespace SOUI
