// Application object of a renderer process started from the main program.
#pragma once

#include <set>

#include "client_app.h"

namespace browser {

// Both the CefApp of a renderer process and its render-process handler; GetRenderProcessHandler
// returns this object, which is how the runtime reaches the overrides below.
class ClientAppRenderer : public ClientApp, public CefRenderProcessHandler {
 public:
  // A delegate overrides only the events it needs, since every hook has an empty or negative
  // default; each hook also receives the app.
  class Delegate : public virtual CefBaseRefCounted {
   public:
    virtual void OnRenderThreadCreated(CefRefPtr<ClientAppRenderer> app,
                                       CefRefPtr<CefListValue> extra_info) {}
    virtual void OnWebKitInitialized(CefRefPtr<ClientAppRenderer> app) {}
    virtual void OnBrowserCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser) {
    }
    virtual void OnBrowserDestroyed(CefRefPtr<ClientAppRenderer> app,
                                    CefRefPtr<CefBrowser> browser) {}
    // Null means this delegate offers no load handler, so the app moves on to the next delegate.
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler(CefRefPtr<ClientAppRenderer> app) {
      return nullptr;
    }
    // Returning true claims the navigation, and the app asks no further delegate.
    virtual bool OnBeforeNavigation(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                    CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                                    cef_navigation_type_t navigation_type, bool is_redirect) {
      return false;
    }
    virtual void OnContextCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                  CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {}
    virtual void OnContextReleased(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {}
    virtual void OnUncaughtException(CefRefPtr<ClientAppRenderer> app,
                                     CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefV8Context> context,
                                     CefRefPtr<CefV8Exception> exception,
                                     CefRefPtr<CefV8StackTrace> stackTrace) {}
    virtual void OnFocusedNodeChanged(CefRefPtr<ClientAppRenderer> app,
                                      CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefDOMNode> node) {}
    // Returning true marks the message as handled and ends the search among delegates.
    virtual bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app,
                                          CefRefPtr<CefBrowser> browser,
                                          CefProcessId source_process,
                                          CefRefPtr<CefProcessMessage> message) {
      return false;
    }
  };
  // Keyed by pointer: inserting the same delegate twice keeps one copy, and iteration follows the
  // set's ordering, not the order of insertion.
  typedef std::set<CefRefPtr<Delegate>> DelegateSet;

  // With the renderer delegate of the program.
  ClientAppRenderer();
  // With a chosen delegate set.
  explicit ClientAppRenderer(const DelegateSet& delegates);
  ~ClientAppRenderer() override;

 private:
  // CefApp.
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler.
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  // Asks the delegates in turn and returns the first non-null answer.
  CefRefPtr<CefLoadHandler> GetLoadHandler() override;
  // Stops at the first delegate that returns true.
  bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefRequest> request, NavigationType navigation_type,
                          bool is_redirect) override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stackTrace) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  // Stops at the first delegate that handles the message.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // Filled at construction; nothing in this class adds to it or removes from it later.
  DelegateSet delegates_;

  // Supplies the reference counting that CefRefPtr needs; the object is destroyed when its last
  // reference is released.
  IMPLEMENT_REFCOUNTING(ClientAppRenderer);
};

}  // namespace browser
