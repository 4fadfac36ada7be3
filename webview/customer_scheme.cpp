/*
 * Resource handler for a custom scheme. ProcessRequest builds the whole response in data_ along
 * with its MIME type. GetResponseHeaders reports that response with status 200 and its exact
 * length. ReadResponse then streams it out in chunks, advancing offset_. The factory makes a fresh
 * handler for each request, so data_ and offset_ belong to a single request.
 */
#include "base/string_util.h"
#include "customer_scheme.h"

#include <algorithm>
#include <cstring>

#include "resource_util.h"

namespace browser {
namespace scheme {

bool ClientSchemeHandler::ProcessRequest(CefRefPtr<CefRequest> request,
                                         CefRefPtr<CefCallback> callback) {
  const std::string url = request->GetURL().ToString();
  // Matched as a substring anywhere in the URL, and checked before logo.png, so a URL holding both
  // names gets the page.
  if (url.find("handler.html") != std::string::npos) {
    data_ =
        "<html><head><title>Client Scheme Handler</title></head>"
        "<body bgcolor=\"white\">"
        "This contents of this page page are served by the ClientSchemeHandler class handling "
        "the live:// protocol.<br/>You should see an image:<br/><img src=\"live://";
    data_ += kTestHost;
    data_ += "/logo.png\"><pre>";
    // The dump carries the URL and posted form fields: shown as text.
    data_ += base::EscapeHtml(DumpRequest(request));
    data_ +=
        "</pre><br/>Try the test form:"
        "<form method=\"POST\" action=\"handler.html\">"
        "<input type=\"text\" name=\"field1\">"
        "<input type=\"text\" name=\"field2\">"
        "<input type=\"submit\">"
        "</form></body></html>";
    mime_type_ = "text/html";
  } else if (url.find("logo.png") != std::string::npos) {
    // If the resource fails to load, the MIME type stays unset.
    if (LoadModuleResource("logo.png", data_)) mime_type_ = "image/png";
  }
  // Neither the page nor the image was produced, so returning false leaves the request unhandled.
  if (data_.empty()) return false;
  // The data is ready at once, so the runtime can go straight on to ask for the headers.
  callback->Continue();
  return true;
}

void ClientSchemeHandler::GetResponseHeaders(CefRefPtr<CefResponse> response,
                                             int64_t& response_length, CefString& redirect_url) {
  response->SetMimeType(mime_type_);
  response->SetStatus(200);
  response_length = static_cast<int64_t>(data_.size());
}

bool ClientSchemeHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                                       CefRefPtr<CefCallback> callback) {
  bytes_read = 0;
  if (offset_ >= data_.size()) return false;
  // A negative request is clamped to zero bytes. Example: with 10 bytes, offset_ 8 and
  // bytes_to_read 4, the call copies 2 bytes and sets offset_ to 10; the next call returns false,
  // which ends the response.
  size_t wanted = bytes_to_read > 0 ? static_cast<size_t>(bytes_to_read) : 0;
  size_t count = std::min(wanted, data_.size() - offset_);
  memcpy(data_out, data_.data() + offset_, count);
  offset_ += count;
  bytes_read = static_cast<int>(count);
  return true;
}

CefRefPtr<CefResourceHandler> ClientSchemeHandlerFactory::Create(CefRefPtr<CefBrowser> browser,
                                                                 CefRefPtr<CefFrame> frame,
                                                                 const CefString& scheme_name,
                                                                 CefRefPtr<CefRequest> request) {
  return new ClientSchemeHandler();
}

void RegisterSchemeHandlers() {
  // Serves the live scheme only for the host kTestHost; each request gets its handler from this
  // factory.
  CefRegisterSchemeHandlerFactory("live", kTestHost, new ClientSchemeHandlerFactory());
}

void RegisterCustomScheme(CefSchemeRegistrar* registrar) {
  registrar->AddCustomScheme("client", true, false, false, false, true, false);
}

}  // namespace scheme
}  // namespace browser
