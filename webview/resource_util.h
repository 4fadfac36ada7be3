// Pages the browser process serves without the network: the request dump,
// the program's own module resources, the resource-manager set-up for the
// test origin and the text pieces of the certificate page.
#pragma once

#include <windows.h>

#include <string>

#include "cef_request.h"
#include "cef_ssl_info.h"
#include "cef_stream.h"
#include "wrapper/cef_resource_manager.h"

namespace browser {

// The host of the internal test origin and of the "live" scheme's pages.
extern const char kTestHost[];
// "http://" + kTestHost + "/".
extern const char kTestOrigin[];

// URL, method, headers and post data of |request| as plain text (UTF-8).
// Not escaped: pages escape it before use.
std::string DumpRequest(CefRefPtr<CefRequest> request);

// Resource id of a known module resource name; 0 when unknown.
int FindResourceId(const char* resource_name);
// Bytes of the module's resource (type 256) with |resource_id|; false when
// it is missing, empty or can't be locked. The bytes stay the module's.
bool LoadModuleResource(int resource_id, DWORD& dwSize, LPBYTE& pBytes);
// Same by name; |resource_data| changes only on success.
bool LoadModuleResource(const char* resource_name, std::string& resource_data);
// A reader over a named module resource; empty when it can't be loaded.
CefRefPtr<CefStreamReader> OpenModuleResource(const char* resource_name);

// Serves module resources by name under |url_path| (a URL prefix).
CefResourceManager::Provider* CreateBinaryResourceProvider(const std::string& url_path);

// Answers exactly |url| with a page holding the dump of the request.
class RequestDumpResourceProvider : public CefResourceManager::Provider {
 public:
  explicit RequestDumpResourceProvider(const std::string& url) : url_(url) {}
  bool OnRequest(CefRefPtr<CefResourceManager::Request> request) override;

 private:
  std::string url_;
};

class BinaryResourceProvider : public CefResourceManager::Provider {
 public:
  explicit BinaryResourceProvider(const std::string& url_path) : url_path_(url_path) {}
  bool OnRequest(CefRefPtr<CefResourceManager::Request> request) override;

 private:
  std::string url_path_;
};

// Test-origin URLs whose last path component has no extension get ".html".
std::string FilterTestUrl(const std::string& url);
// Installs the filter and both providers; moves itself to the IO thread.
void SetUpResourceManager(CefRefPtr<CefResourceManager> resource_manager);

// Certificate page pieces: Base64 of the value ("&nbsp;" for none), the
// names of the set status flags each followed by "<br/>" ("&nbsp;" for
// none), and a time as "March 5, 2017 09:04:03" ("Unspecified" for 0).
std::string BinaryToBase64Text(CefRefPtr<CefBinaryValue> value);
std::string CertStatusText(cef_cert_status_t status);
std::string TimeText(const CefTime& value);

}  // namespace browser
