// Native windows: SNativeWnd with a message map, and SHostWnd, the native
// window that hosts a tree of SWindow built from a layout resource.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <map>
#include <memory>

#include "soui/window.h"

// Window-message maps (host windows and any SNativeWnd):
//   BEGIN_MSG_MAP_EX(SMainWnd)
//     MSG_WM_CLOSE(OnClose)
//     MSG_WM_INITDIALOG(OnInitDialog)
//     CHAIN_MSG_MAP(SOUI::SHostWnd)
//   END_MSG_MAP()
// A handler may call SetMsgHandled(FALSE) to let the message go on.
#define BEGIN_MSG_MAP_EX(theClass)                                                                 \
 public:                                                                                           \
  BOOL m_bMsgHandled = FALSE;                                                                      \
  BOOL IsMsgHandled() const { return m_bMsgHandled; }                                              \
  void SetMsgHandled(BOOL b) { m_bMsgHandled = b; }                                                \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,  \
                            DWORD dwMsgMapID = 0) override {                                       \
    BOOL bOld = m_bMsgHandled;                                                                     \
    BOOL bRet = _ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);            \
    m_bMsgHandled = bOld;                                                                          \
    return bRet;                                                                                   \
  }                                                                                                \
  BOOL _ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                             DWORD dwMsgMapID) {                                                   \
    (void)hWnd;                                                                                    \
    (void)wParam;                                                                                  \
    (void)lParam;                                                                                  \
    (void)lResult;                                                                                 \
    (void)dwMsgMapID;

#define MSG_WM_CREATE(func)                                             \
  if (uMsg == WM_CREATE) {                                              \
    SetMsgHandled(TRUE);                                                \
    lResult = (LRESULT)func(reinterpret_cast<LPCREATESTRUCTW>(lParam)); \
    if (IsMsgHandled()) return TRUE;                                    \
  }

#define MSG_WM_INITDIALOG(func)                                      \
  if (uMsg == WM_INITDIALOG) {                                       \
    SetMsgHandled(TRUE);                                             \
    lResult = (LRESULT)func(reinterpret_cast<HWND>(wParam), lParam); \
    if (IsMsgHandled()) return TRUE;                                 \
  }

#define MSG_WM_CLOSE(func)           \
  if (uMsg == WM_CLOSE) {            \
    SetMsgHandled(TRUE);             \
    func();                          \
    lResult = 0;                     \
    if (IsMsgHandled()) return TRUE; \
  }

#define MSG_WM_DESTROY(func)         \
  if (uMsg == WM_DESTROY) {          \
    SetMsgHandled(TRUE);             \
    func();                          \
    lResult = 0;                     \
    if (IsMsgHandled()) return TRUE; \
  }

#define MSG_WM_TIMER(func)               \
  if (uMsg == WM_TIMER) {                \
    SetMsgHandled(TRUE);                 \
    func(static_cast<UINT_PTR>(wParam)); \
    lResult = 0;                         \
    if (IsMsgHandled()) return TRUE;     \
  }

#define MSG_WM_SHOWWINDOW(func)                                 \
  if (uMsg == WM_SHOWWINDOW) {                                  \
    SetMsgHandled(TRUE);                                        \
    func(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); \
    lResult = 0;                                                \
    if (IsMsgHandled()) return TRUE;                            \
  }

#define MSG_WM_SIZE(func)                                                         \
  if (uMsg == WM_SIZE) {                                                          \
    SetMsgHandled(TRUE);                                                          \
    func(static_cast<UINT>(wParam), SOUI::CSize(LOWORD(lParam), HIWORD(lParam))); \
    lResult = 0;                                                                  \
    if (IsMsgHandled()) return TRUE;                                              \
  }

#define MESSAGE_HANDLER_EX(msg, func)     \
  if (uMsg == (msg)) {                    \
    SetMsgHandled(TRUE);                  \
    lResult = func(uMsg, wParam, lParam); \
    if (IsMsgHandled()) return TRUE;      \
  }

#define CHAIN_MSG_MAP(theChainClass) \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0)) return TRUE;

#define END_MSG_MAP() \
  return FALSE;       \
  }

namespace SOUI {

// A native window with a virtual message map; `this` lives in GWLP_USERDATA
// from WM_NCCREATE on.
class SNativeWnd {
 public:
  SNativeWnd() = default;
  virtual ~SNativeWnd();
  SNativeWnd(const SNativeWnd&) = delete;
  SNativeWnd& operator=(const SNativeWnd&) = delete;

  // Registers the kit's window class (once per process); false on failure.
  static bool RegisterClass(HINSTANCE inst);
  // Creates the native window; null on failure.
  HWND CreateNative(LPCWSTR title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                    HWND parent);
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& lResult, DWORD dwMsgMapID = 0) {
    return FALSE;
  }
  // Runs after WM_NCDESTROY, when m_hWnd is already null.
  virtual void OnFinalMessage(HWND hWnd) {}

  HWND m_hWnd = nullptr;

  BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
  BOOL IsWindowVisible() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }
  LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) {
    return ::SendMessageW(m_hWnd, m, w, l);
  }
  BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) { return ::PostMessageW(m_hWnd, m, w, l); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  BOOL GetWindowRect(LPRECT rc) const { return ::GetWindowRect(m_hWnd, rc); }
  BOOL GetClientRect(LPRECT rc) const { return ::GetClientRect(m_hWnd, rc); }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  // Centres over hWndCenter, or (null) over the first child or the active
  // window when visible and not minimised, else in the work area of the
  // nearest monitor; kept inside the work area.
  BOOL CenterWindow(HWND hWndCenter = nullptr);

 protected:
  static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp);
};

class SRootWindow;

// Host attributes read from the layout's root element.
struct SHostAttr {
  enum WndType { WT_UNDEFINE = 0, WT_APPMAIN = 1, WT_NORMAL = 2 };
  SStringW title;
  SStringW name;
  int width = 0;
  int height = 0;
  bool translucent = false;
  bool appWnd = false;
  bool toolWindow = false;
  bool resizable = false;
  bool sendWheel2Hover = false;
  WndType wndType = WT_UNDEFINE;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
};

class SHostWnd : public SNativeWnd, public ISwndContainer, public IObject {
 public:
  // resName: the layout, "LAYOUT:XML_MAINWND"; null for an empty host.
  explicit SHostWnd(LPCWSTR resName = nullptr);
  ~SHostWnd() override;

  static LPCWSTR GetClassName() { return L"hostwnd"; }
  bool IsClass(LPCWSTR cls) const override { return cls && _wcsicmp(cls, GetClassName()) == 0; }
  LPCWSTR GetObjectClass() const override { return GetClassName(); }
  int GetObjectType() const override { return Window; }
  // The sender id of the host's own events; 0 unless a window overrides it.
  int GetID() const override { return 0; }
  LPCWSTR GetName() const override { return hostAttr_.name.c_str(); }
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;

  // Creates the native window; x, y 0 and size 0 x 0 take the layout's size.
  // Null when the layout can't be loaded or the window can't be made.
  HWND Create(HWND parent, int x = 0, int y = 0, int cx = 0, int cy = 0);
  HWND Create(HWND parent, DWORD style, DWORD exStyle, int x, int y, int cx, int cy);

  SWindow* GetRoot() const;
  SWindow* FindChildByID(int id, int nDeep = -1) const;
  SWindow* FindChildByName(LPCWSTR name, int nDeep = -1) const;
  template <class T>
  T* FindChildByID2(int id, int nDeep = -1) const;
  template <class T>
  T* FindChildByName2(LPCWSTR name, int nDeep = -1) const;
  const SHostAttr& GetHostAttr() const { return hostAttr_; }
  bool IsTranslucent() const override { return hostAttr_.translucent; }

  // The host's event map: sees every child event after the child's own
  // subscribers. Derived windows override it with EVENT_MAP_BEGIN.
  virtual bool _HandleEvent(EventArgs* pEvt) { return false; }

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD dwMsgMapID = 0) override;

  // Paints what is pending into the backing bitmap and shows it, now.
  void UpdateHost();
  // The backing render target (host client size, premultiplied BGRA).
  IRenderTarget* GetMemRenderTarget() const { return memRT_; }

  // ISwndContainer
  HWND GetHostHwnd() override { return m_hWnd; }
  bool OnFireEvent(EventArgs& evt) override;
  void OnRedraw(const CRect& rc) override;
  SWND OnGetSwndCapture() override { return capture_; }
  SWND OnSetSwndCapture(SWND swnd) override;
  bool OnReleaseSwndCapture() override;
  SWND GetFocus() override { return focus_; }
  void OnSetSwndFocus(SWND swnd) override;
  SWND GetHover() override { return hover_; }
  IRenderTarget* OnGetRenderTarget(const CRect& rc, DWORD flags, SWindow* below) override;
  void OnReleaseRenderTarget(IRenderTarget* rt, const CRect& rc, DWORD flags) override;
  bool RegisterDragDrop(SWND swnd, IDropTarget* target) override;
  bool RevokeDragDrop(SWND swnd) override;
  void RegisterDropDispatcher();
  bool SetSwndTimer(SWND swnd, char id, UINT elapse) override;
  void KillSwndTimer(SWND swnd, char id) override;
  void OnUpdateTooltip() override;

  // Kit handlers that derived message maps may route to.
  int OnCreate(LPCREATESTRUCTW cs);
  void OnDestroy();
  void OnSize(UINT type, CSize size);
  void OnShowWindow(BOOL show, UINT status);

 protected:
  LRESULT OnMouseEvent(UINT msg, WPARAM wp, LPARAM lp);
  // To the focused control; *handled false leaves it to DefWindowProc.
  LRESULT OnKeyEvent(UINT msg, WPARAM wp, LPARAM lp, BOOL* handled);
  void OnPaintNative();
  void OnTimerNative(UINT_PTR id);
  void SetHover(SWND swnd, UINT flags, CPoint pt);
  bool LoadLayout(pugi::xml_document& doc);
  void ApplyHostAttributes(pugi::xml_node root);
  void Present(const CRect& rc);
  void EnsureMemRT(int w, int h);
  // Makes the tooltip window when there is none; false when it can't be made.
  bool EnsureTooltip();

  SStringW resName_;
  SHostAttr hostAttr_;
  SRootWindow* root_ = nullptr;
  CAutoRefPtr<IRenderTarget> memRT_;
  CRect rcInvalid_;
  // Size of the layered window's content the system holds; empty before the
  // first whole upload (after which only changed parts are sent).
  CSize presented_;
  bool updatePending_ = false;
  bool inPaint_ = false;
  SWND capture_ = 0;
  SWND focus_ = 0;
  SWND hover_ = 0;
  bool trackingLeave_ = false;
  HWND tooltip_ = nullptr;
  SWND tipSwnd_ = 0;
  IDropTarget* dropDispatcher_ = nullptr;
  bool dropRegistered_ = false;  // the dispatcher is the window's OLE drop target
  std::map<SWND, IDropTarget*> dropTargets_;
  std::unique_ptr<pugi::xml_document> layoutDoc_;
};

// The root of a host's tree: the layout's root element.
class SRootWindow : public SWindow {
  SOUI_CLASS_NAME(SRootWindow, SWindow, L"root")
 public:
  explicit SRootWindow(SHostWnd* host) : host_(host) {}
  HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) override;
  bool FireEvent(EventArgs& evt) override;

 private:
  SHostWnd* host_;
};

template <class T>
T* SHostWnd::FindChildByID2(int id, int nDeep) const {
  return root_ ? root_->FindChildByID2<T>(id, nDeep) : nullptr;
}
template <class T>
T* SHostWnd::FindChildByName2(LPCWSTR name, int nDeep) const {
  return root_ ? root_->FindChildByName2<T>(name, nDeep) : nullptr;
}

}  // namespace SOUI
