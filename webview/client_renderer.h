// The renderer delegate: query routing on the renderer side and the report
// of focus moving between editable and other nodes.
#pragma once

#include <map>

#include "client_app_renderer.h"
#include "wrapper/cef_message_router.h"

namespace browser {
namespace renderer {

// Name of the renderer-to-browser message; argument 0 is a bool (editable).
extern const char kFocusedNodeChangedMessage[];

class ClientRenderDelegate : public ClientAppRenderer::Delegate {
 public:
  ClientRenderDelegate();

  void OnWebKitInitialized(CefRefPtr<ClientAppRenderer> app) override;
  void OnBrowserDestroyed(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser) override;
  void OnContextCreated(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override;
  void OnFocusedNodeChanged(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  // Last editable state reported, per browser: one renderer serves every
  // browser, so a shared flag would let one page's focus hide another's.
  std::map<int, bool> last_node_is_editable_;
  CefRefPtr<CefMessageRouterRendererSide> message_router_;

  IMPLEMENT_REFCOUNTING(ClientRenderDelegate);
};

// Adds the program's renderer delegate to the set.
void CreateRenderDelegates(ClientAppRenderer::DelegateSet& delegates);

}  // namespace renderer
}  // namespace browser
