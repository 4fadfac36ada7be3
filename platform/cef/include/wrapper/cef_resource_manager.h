// Routes resource requests through an ordered list of providers. Public
// operations may be called from any thread; the work runs on the IO thread,
// where the manager is also deleted.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "cef_request_handler.h"

class CefResourceManager : public virtual CefBaseRefCounted {
 public:
  typedef std::function<std::string(const std::string& url)> UrlFilter;
  typedef std::function<std::string(const std::string& url)> MimeTypeResolver;

  // One request as the providers see it.
  class Request : public virtual CefBaseRefCounted {
   public:
    // The URL after the filter.
    virtual std::string url() const = 0;
    virtual CefRefPtr<CefBrowser> browser() const = 0;
    virtual CefRefPtr<CefFrame> frame() const = 0;
    virtual CefRefPtr<CefRequest> request() const = 0;
    virtual UrlFilter url_filter() const = 0;
    virtual MimeTypeResolver mime_type_resolver() const = 0;
    // A handler ends the search; none goes on to the next provider.
    virtual void Continue(CefRefPtr<CefResourceHandler> handler) = 0;
    // Ends the search without a handler.
    virtual void Stop() = 0;
  };

  class Provider {
   public:
    virtual ~Provider() {}
    // IO thread. True when the provider will call Continue or Stop (now or
    // later); false passes the request on.
    virtual bool OnRequest(CefRefPtr<Request> request) = 0;
    virtual void OnRequestCanceled(CefRefPtr<Request> request) {}
  };

  CefResourceManager();

  // Takes ownership; lower order first, equal orders in adding order.
  void AddProvider(Provider* provider, int order, const std::string& identifier);
  void AddContentProvider(const std::string& url, const std::string& content,
                          const std::string& mime_type, int order, const std::string& identifier);
  void RemoveProviders(const std::string& identifier);
  void RemoveAllProviders();
  void SetMimeTypeResolver(const MimeTypeResolver& resolver);
  void SetUrlFilter(const UrlFilter& filter);

  // IO thread: the request handler's two calls.
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request,
                                          CefRefPtr<CefRequestCallback> callback);
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                   CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request);

  void AddRef() const override;
  bool Release() const override;
  bool HasOneRef() const override;
  bool HasAtLeastOneRef() const override;

 private:
  friend class ResourceManagerRequest;
  struct Entry {
    std::unique_ptr<Provider> provider;
    int order;
    std::string identifier;
  };
  ~CefResourceManager() override;
  void NextProvider(CefRefPtr<class ResourceManagerRequest> state);
  void Finish(CefRefPtr<class ResourceManagerRequest> state, CefRefPtr<CefResourceHandler> handler);

  std::list<Entry> providers_;
  UrlFilter url_filter_;
  MimeTypeResolver mime_type_resolver_;
  std::map<uint64_t, CefRefPtr<CefResourceHandler>> ready_;
  CefRefCount ref_count_;
};

// The default filter and resolver.
std::string GetFilteredUrl(const std::string& url);
std::string GetMimeTypeForUrl(const std::string& url);
