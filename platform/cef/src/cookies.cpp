// The process-wide cookie store.
#include <map>
#include <mutex>

#include "browser_internal.h"

namespace cef_internal {
namespace {

class CookieManagerImpl : public CefCookieManager {
 public:
  // The list is replaced, not merged. The lock is released before the callback is posted, so the
  // callback never runs under m_.
  void SetSupportedSchemes(const std::vector<CefString>& schemes,
                           CefRefPtr<CefCompletionCallback> callback) override {
    {
      std::lock_guard<std::mutex> l(m_);
      schemes_ = schemes;
    }
    if (callback) PostIo([callback]() { callback->OnComplete(); });
  }
  bool SetCookie(const CefString& url, const CefCookie& cookie,
                 CefRefPtr<CefCompletionCallback> callback) override {
    std::lock_guard<std::mutex> l(m_);
    // Cookies are keyed by URL, newline, name, so setting the same name for the same URL replaces
    // the earlier cookie.
    cookies_[url.ToString() + "\n" + cookie.name.ToString()] = cookie;
    if (callback) PostIo([callback]() { callback->OnComplete(); });
    return true;
  }
  bool DeleteCookies(const CefString& url, const CefString& name,
                     CefRefPtr<CefCompletionCallback> callback) override {
    std::lock_guard<std::mutex> l(m_);
    std::string prefix = url.ToString() + "\n";
    for (auto it = cookies_.begin(); it != cookies_.end();) {
      bool match = url.empty() || (it->first.compare(0, prefix.size(), prefix) == 0 &&
                                   (name.empty() || it->second.name == name));
      it = match ? cookies_.erase(it) : std::next(it);
    }
    if (callback) PostIo([callback]() { callback->OnComplete(); });
    return true;
  }
  std::vector<CefString> GetSupportedSchemes() override {
    std::lock_guard<std::mutex> l(m_);
    return schemes_;
  }

 private:
  std::mutex m_;
  std::vector<CefString> schemes_;
  std::map<std::string, CefCookie> cookies_;
  IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

}  // namespace

CefRefPtr<CefCookieManager> CreateCookieManager() { return new CookieManagerImpl(); }

}  // namespace cef_internal

using namespace cef_internal;

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(
    CefRefPtr<CefCompletionCallback> callback) {
  std::lock_guard<std::mutex> l(g_rt_m);
  // The result is null when no runtime exists, and in that case the callback is never posted.
  if (!g_rt) return nullptr;
  if (callback) PostIo([callback]() { callback->OnComplete(); });
  return g_rt->cookies.get();
}
