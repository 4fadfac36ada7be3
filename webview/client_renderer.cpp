/*
 * Renderer delegate with two jobs. It passes JavaScript context lifetime and incoming process
 * messages to a renderer-side message router, which is created when WebKit initializes. It also
 * tells the browser process whenever focus moves between an editable node and any other node. That
 * state is kept per browser identifier and sent only on a change, and a browser's entry is dropped
 * when the browser is destroyed.
 */
#include "client_renderer.h"

namespace browser {
namespace renderer {

const char kFocusedNodeChangedMessage[] = "ClientRenderer.FocusedNodeChanged";

ClientRenderDelegate::ClientRenderDelegate() {}

void ClientRenderDelegate::OnWebKitInitialized(CefRefPtr<ClientAppRenderer> app) {
  CefMessageRouterConfig config;
  // Uses the default router configuration; until this runs, message_router_ is null and the hooks
  // that use it do nothing.
  message_router_ = CefMessageRouterRendererSide::Create(config);
}

void ClientRenderDelegate::OnBrowserDestroyed(CefRefPtr<ClientAppRenderer> app,
                                              CefRefPtr<CefBrowser> browser) {
  if (browser) last_node_is_editable_.erase(browser->GetIdentifier());
}

void ClientRenderDelegate::OnContextCreated(CefRefPtr<ClientAppRenderer> app,
                                            CefRefPtr<CefBrowser> browser,
                                            CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context) {
  if (message_router_) message_router_->OnContextCreated(browser, frame, context);
}

void ClientRenderDelegate::OnContextReleased(CefRefPtr<ClientAppRenderer> app,
                                             CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefV8Context> context) {
  if (message_router_) message_router_->OnContextReleased(browser, frame, context);
}

void ClientRenderDelegate::OnFocusedNodeChanged(CefRefPtr<ClientAppRenderer> app,
                                                CefRefPtr<CefBrowser> browser,
                                                CefRefPtr<CefFrame> frame,
                                                CefRefPtr<CefDOMNode> node) {
  if (!browser) return;
  // A null node counts as not editable.
  const bool is_editable = node && node->IsEditable();
  // operator[] inserts false for a new browser, so a first focus on a non-editable node sends
  // nothing. Example: browser 3 focuses an input (true, sent), then another input (no message),
  // then a null node (false, sent).
  bool& last = last_node_is_editable_[browser->GetIdentifier()];
  if (is_editable == last) return;
  last = is_editable;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kFocusedNodeChangedMessage);
  message->GetArgumentList()->SetBool(0, is_editable);
  browser->SendProcessMessage(PID_BROWSER, message);
}

bool ClientRenderDelegate::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app,
                                                    CefRefPtr<CefBrowser> browser,
                                                    CefProcessId source_process,
                                                    CefRefPtr<CefProcessMessage> message) {
  // False while the router does not exist yet, so early messages are left unhandled.
  return message_router_ &&
         message_router_->OnProcessMessageReceived(browser, source_process, message);
}

void CreateRenderDelegates(ClientAppRenderer::DelegateSet& delegates) {
  // Each call inserts a new object, so calling it twice gives two delegates.
  delegates.insert(new ClientRenderDelegate());
}

}  // namespace renderer
}  // namespace browser
