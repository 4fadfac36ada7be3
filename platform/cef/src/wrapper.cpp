// The wrapper's resource manager and the renderer side of query routing.
#include <algorithm>

#include "cef_parser.h"
#include "runtime_internal.h"
#include "wrapper/cef_message_router.h"
#include "wrapper/cef_resource_manager.h"
#include "wrapper/cef_stream_resource_handler.h"

using cef_internal::OnIoThread;
using cef_internal::PostIo;

// One request walking the providers; IO thread.
class ResourceManagerRequest : public CefResourceManager::Request {
 public:
  ResourceManagerRequest(CefRefPtr<CefResourceManager> manager, CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                         CefRefPtr<CefRequestCallback> callback, std::string url,
                         CefResourceManager::UrlFilter filter,
                         CefResourceManager::MimeTypeResolver resolver)
      : manager_(manager),
        browser_(browser),
        frame_(frame),
        request_(request),
        callback_(callback),
        url_(std::move(url)),
        filter_(filter),
        resolver_(resolver) {}

  std::string url() const override { return url_; }
  CefRefPtr<CefBrowser> browser() const override { return browser_; }
  CefRefPtr<CefFrame> frame() const override { return frame_; }
  CefRefPtr<CefRequest> request() const override { return request_; }
  CefResourceManager::UrlFilter url_filter() const override { return filter_; }
  CefResourceManager::MimeTypeResolver mime_type_resolver() const override { return resolver_; }
  void Continue(CefRefPtr<CefResourceHandler> handler) override {
    CefRefPtr<ResourceManagerRequest> self(this);
    if (!PostIo([self, handler]() { self->Answer(handler, false); })) Answer(handler, false);
  }
  void Stop() override {
    CefRefPtr<ResourceManagerRequest> self(this);
    if (!PostIo([self]() { self->Answer(nullptr, true); })) Answer(nullptr, true);
  }

  void Answer(CefRefPtr<CefResourceHandler> handler, bool stop) {
    if (done_ || !manager_) return;
    if (handler || stop) {
      done_ = true;
      manager_->Finish(this, handler);
    } else {
      ++next_;
      manager_->NextProvider(this);
    }
  }

  CefRefPtr<CefResourceManager> manager_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  CefRefPtr<CefRequest> request_;
  CefRefPtr<CefRequestCallback> callback_;
  std::string url_;
  CefResourceManager::UrlFilter filter_;
  CefResourceManager::MimeTypeResolver resolver_;
  size_t next_ = 0;
  bool done_ = false;

 private:
  IMPLEMENT_REFCOUNTING(ResourceManagerRequest);
};

namespace {

class ContentProvider : public CefResourceManager::Provider {
 public:
  ContentProvider(std::string url, std::string content, std::string mime)
      : url_(std::move(url)), content_(std::move(content)), mime_(std::move(mime)) {}
  bool OnRequest(CefRefPtr<CefResourceManager::Request> request) override {
    if (request->url() != url_) return false;
    CefRefPtr<CefStreamReader> stream =
        CefStreamReader::CreateForData(const_cast<char*>(content_.data()), content_.size());
    request->Continue(new CefStreamResourceHandler(mime_, stream));
    return true;
  }

 private:
  std::string url_, content_, mime_;
};

}  // namespace

std::string GetFilteredUrl(const std::string& url) {
  size_t cut = url.find_first_of("?#");
  return cut == std::string::npos ? url : url.substr(0, cut);
}

std::string GetMimeTypeForUrl(const std::string& url) {
  std::string path = GetFilteredUrl(url);
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of('/');
  std::string mime;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    mime = CefGetMimeType(path.substr(dot + 1)).ToString();
  }
  return mime.empty() ? "text/html" : mime;
}

CefResourceManager::CefResourceManager()
    : url_filter_(GetFilteredUrl), mime_type_resolver_(GetMimeTypeForUrl) {}

CefResourceManager::~CefResourceManager() {}

void CefResourceManager::AddRef() const { ref_count_.AddRef(); }

bool CefResourceManager::Release() const {
  if (!ref_count_.Release()) return false;
  // Deleted on the IO thread, where its providers run.
  const CefResourceManager* self = this;
  if (OnIoThread() || !PostIo([self]() { delete self; })) delete this;
  return true;
}

bool CefResourceManager::HasOneRef() const { return ref_count_.HasOneRef(); }
bool CefResourceManager::HasAtLeastOneRef() const { return ref_count_.HasAtLeastOneRef(); }

void CefResourceManager::AddProvider(Provider* provider, int order, const std::string& identifier) {
  if (!provider) return;
  if (!OnIoThread()) {
    CefRefPtr<CefResourceManager> self(this);
    if (PostIo([self, provider, order, identifier]() {
          self->AddProvider(provider, order, identifier);
        }))
      return;
  }
  auto it = std::find_if(providers_.begin(), providers_.end(),
                         [order](const Entry& e) { return e.order > order; });
  Entry e;
  e.provider.reset(provider);
  e.order = order;
  e.identifier = identifier;
  providers_.insert(it, std::move(e));
}

void CefResourceManager::AddContentProvider(const std::string& url, const std::string& content,
                                            const std::string& mime_type, int order,
                                            const std::string& identifier) {
  AddProvider(new ContentProvider(url, content, mime_type), order, identifier);
}

void CefResourceManager::RemoveProviders(const std::string& identifier) {
  if (!OnIoThread()) {
    CefRefPtr<CefResourceManager> self(this);
    if (PostIo([self, identifier]() { self->RemoveProviders(identifier); })) return;
  }
  providers_.remove_if([&identifier](const Entry& e) { return e.identifier == identifier; });
}

void CefResourceManager::RemoveAllProviders() {
  if (!OnIoThread()) {
    CefRefPtr<CefResourceManager> self(this);
    if (PostIo([self]() { self->RemoveAllProviders(); })) return;
  }
  providers_.clear();
}

void CefResourceManager::SetMimeTypeResolver(const MimeTypeResolver& resolver) {
  if (!OnIoThread()) {
    CefRefPtr<CefResourceManager> self(this);
    if (PostIo([self, resolver]() { self->SetMimeTypeResolver(resolver); })) return;
  }
  mime_type_resolver_ = resolver ? resolver : MimeTypeResolver(GetMimeTypeForUrl);
}

void CefResourceManager::SetUrlFilter(const UrlFilter& filter) {
  if (!OnIoThread()) {
    CefRefPtr<CefResourceManager> self(this);
    if (PostIo([self, filter]() { self->SetUrlFilter(filter); })) return;
  }
  url_filter_ = filter ? filter : UrlFilter(GetFilteredUrl);
}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
    CefRefPtr<CefRequestCallback> callback) {
  if (providers_.empty()) return RV_CONTINUE;
  std::string url = url_filter_(request->GetURL().ToString());
  CefRefPtr<ResourceManagerRequest> state = new ResourceManagerRequest(
      this, browser, frame, request, callback, url, url_filter_, mime_type_resolver_);
  NextProvider(state);
  return RV_CONTINUE_ASYNC;
}

void CefResourceManager::NextProvider(CefRefPtr<ResourceManagerRequest> state) {
  size_t i = 0;
  for (auto it = providers_.begin(); it != providers_.end(); ++it, ++i) {
    if (i < state->next_) continue;
    if (it->provider->OnRequest(state.get())) return;  // waits for Continue/Stop
    ++state->next_;
  }
  state->done_ = true;
  Finish(state, nullptr);
}

void CefResourceManager::Finish(CefRefPtr<ResourceManagerRequest> state,
                                CefRefPtr<CefResourceHandler> handler) {
  if (handler) ready_[state->request_->GetIdentifier()] = handler;
  state->callback_->Continue(true);
  state->manager_ = nullptr;
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request) {
  auto it = ready_.find(request->GetIdentifier());
  if (it == ready_.end()) return nullptr;
  CefRefPtr<CefResourceHandler> h = it->second;
  ready_.erase(it);
  return h;
}

// Message router, renderer side ----------------------------------------------

namespace {

class RouterRendererSide : public CefMessageRouterRendererSide {
 public:
  explicit RouterRendererSide(const CefMessageRouterConfig& config)
      : query_msg_(config.js_query_function.ToString() + "Msg"),
        cancel_msg_(config.js_cancel_function.ToString() + "Msg") {}
  int GetPendingCount(CefRefPtr<CefBrowser>, CefRefPtr<CefV8Context>) override { return 0; }
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    ++contexts_;
  }
  void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                         CefRefPtr<CefV8Context> context) override {
    if (contexts_ > 0) --contexts_;
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    if (source != PID_BROWSER || !message) return false;
    // Answers to queries come back under the query message name; no query is
    // ever pending here (pages have no script engine), so they end here.
    return message->GetName().ToString() == query_msg_;
  }

 private:
  std::string query_msg_, cancel_msg_;
  int contexts_ = 0;
  IMPLEMENT_REFCOUNTING(RouterRendererSide);
};

}  // namespace

CefRefPtr<CefMessageRouterRendererSide> CefMessageRouterRendererSide::Create(
    const CefMessageRouterConfig& config) {
  return new RouterRendererSide(config);
}
