/*
 * Renderer-process application object that fans each render-process event out to its delegates.
 * Plain notifications reach every delegate. Queries stop at the first delegate that answers, so
 * delegates earlier in the set take precedence. The default constructor fills the set with the
 * program's own delegate, while the other constructor uses the caller's set as given and adds
 * nothing to it.
 */
#include "client_app_renderer.h"

#include "client_renderer.h"

namespace browser {

ClientAppRenderer::ClientAppRenderer() { renderer::CreateRenderDelegates(delegates_); }

ClientAppRenderer::ClientAppRenderer(const DelegateSet& delegates) : delegates_(delegates) {}

ClientAppRenderer::~ClientAppRenderer() {}

void ClientAppRenderer::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  for (const auto& d : delegates_) d->OnRenderThreadCreated(this, extra_info);
}

void ClientAppRenderer::OnWebKitInitialized() {
  for (const auto& d : delegates_) d->OnWebKitInitialized(this);
}

void ClientAppRenderer::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  for (const auto& d : delegates_) d->OnBrowserCreated(this, browser);
}

void ClientAppRenderer::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  for (const auto& d : delegates_) d->OnBrowserDestroyed(this, browser);
}

// The first non-null handler wins; null when no delegate supplies one.
CefRefPtr<CefLoadHandler> ClientAppRenderer::GetLoadHandler() {
  for (const auto& d : delegates_) {
    CefRefPtr<CefLoadHandler> handler = d->GetLoadHandler(this);
    if (handler) return handler;
  }
  return nullptr;
}

// A true from any delegate stops the loop and is returned at once, which the runtime takes as
// cancelling the navigation; the remaining delegates are not asked.
bool ClientAppRenderer::OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefRequest> request,
                                           NavigationType navigation_type, bool is_redirect) {
  for (const auto& d : delegates_) {
    if (d->OnBeforeNavigation(this, browser, frame, request, navigation_type, is_redirect))
      return true;
  }
  return false;
}

void ClientAppRenderer::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefV8Context> context) {
  // Every delegate sees each context creation and release, not only the first one.
  for (const auto& d : delegates_) d->OnContextCreated(this, browser, frame, context);
}

void ClientAppRenderer::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefV8Context> context) {
  for (const auto& d : delegates_) d->OnContextReleased(this, browser, frame, context);
}

void ClientAppRenderer::OnUncaughtException(CefRefPtr<CefBrowser> browser,
                                            CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefV8Context> context,
                                            CefRefPtr<CefV8Exception> exception,
                                            CefRefPtr<CefV8StackTrace> stackTrace) {
  // Every delegate is told of the exception; none can stop the others from seeing it.
  for (const auto& d : delegates_)
    d->OnUncaughtException(this, browser, frame, context, exception, stackTrace);
}

void ClientAppRenderer::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefDOMNode> node) {
  for (const auto& d : delegates_) d->OnFocusedNodeChanged(this, browser, frame, node);
}

// Each message goes to at most one delegate: the first that returns true consumes it, and false
// means no delegate handled it.
bool ClientAppRenderer::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                 CefProcessId source_process,
                                                 CefRefPtr<CefProcessMessage> message) {
  for (const auto& d : delegates_) {
    if (d->OnProcessMessageReceived(this, browser, source_process, message)) return true;
  }
  return false;
}

}  // namespace browser
