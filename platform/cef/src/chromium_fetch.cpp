// Requests of a Chromium page, paused by the engine: offered to the
// runtime's loading first (request handler, resource manager, scheme handler
// factories); what none of them serves goes to the network.
#include "base/string_util.h"
#include "cef_parser.h"
#include "chromium_page.h"

namespace cef_internal {

namespace {

// The reason given to the engine for a request our handlers refused.
const char* FailReason(cef_errorcode_t code) {
  // Any error not listed reaches the engine as the generic "Failed" reason.
  switch (code) {
    case ERR_ABORTED:
      return "Aborted";
    case ERR_ACCESS_DENIED:
      return "AccessDenied";
    case ERR_INTERNET_DISCONNECTED:
      return "InternetDisconnected";
    case ERR_NAME_NOT_RESOLVED:
      return "NameNotResolved";
    case ERR_TIMED_OUT:
      return "TimedOut";
    default:
      return "Failed";
  }
}

// Lowercased first, so "Text/HTML" counts as text. "application/json" and "image/svg+xml" also
// count, while "image/png" does not.
bool IsText(const std::string& mime) {
  std::string m = base::ToLower(mime);
  return m.compare(0, 5, "text/") == 0 || m.find("javascript") != std::string::npos ||
         m.find("json") != std::string::npos || m.find("xml") != std::string::npos;
}

std::string Base64(const std::string& bytes) {
  // An empty body gives an empty string without calling the encoder.
  if (bytes.empty()) return std::string();
  return CefBase64Encode(bytes.data(), bytes.size()).ToString();
}

}  // namespace

// Each paused request gets exactly one answer: served from a one-shot HTML string, continued to
// the engine, failed, or fulfilled from the asynchronous host fetch.
void ChromiumPage::RequestPaused(const json::Value& p) {
  std::string id = json::Str(p, "requestId");
  const json::Value& req = json::At(p, "request");
  std::string url = json::Str(req, "url");
  // Only a Document load in the page's own frame counts as a navigation. Subframes and
  // subresources skip the navigation bookkeeping.
  bool main_document =
      json::Str(p, "resourceType") == "Document" && json::Str(p, "frameId") == target_;
  std::string original = FromEngineUrl(url);
  // An http URL that FromEngineUrl maps to something else is carried. It is never handed to the
  // engine's network, even when no handler serves it.
  bool carried = url.compare(0, 7, "http://") == 0 && original != url;
  CefRefPtr<CefRequest> request;
  if (main_document) {
    // A refusal is kept for its document's failure report; an earlier
    // document's can no longer be reported.
    refused_.clear();
    // Each HTML string is served once and erased, so a reload of the same URL takes the normal
    // path.
    auto s = strings_.find(url);
    if (s != strings_.end()) {
      std::string html = s->second;
      strings_.erase(s);
      expected_nav_.clear();
      Fulfill(id, 200, "text/html", html);
      return;
    }
    // A URL equal to expected_nav_ is the program's own navigation, so its stored request is
    // reused.
    if (url == expected_nav_ && nav_request_) request = nav_request_;
    if (url != expected_nav_) {
      // Started by the page (a link, a form, a script): the program may
      // refuse it as it does its own loads.
      CefRefPtr<CefRequest> asked = MakeRequest(original, req);
      CefRefPtr<CefClient> client = host_->Client();
      CefRefPtr<CefRequestHandler> rh = client ? client->GetRequestHandler() : nullptr;
      if (rh && rh->OnBeforeBrowse(host_->Browser(), host_->MainFrame(), asked, false)) {
        Cmd("Fetch.failRequest", json::Value{{"requestId", id}, {"errorReason", "Aborted"}},
            nullptr);
        return;
      }
      request = asked;
    }
    // Cleared so that a later page-started navigation to the same URL goes through OnBeforeBrowse.
    expected_nav_.clear();
    nav_request_ = nullptr;
  }
  // With no ':' in the URL, find returns npos and the whole URL becomes the scheme.
  std::string scheme = base::ToLower(original.substr(0, original.find(':')));
  if (!carried && scheme != "http" && scheme != "https") {
    Cmd("Fetch.continueRequest", json::Value{{"requestId", id}}, nullptr);
    return;
  }
  if (!request) request = MakeRequest(original, req);
  // Only documents carry a network id, so only their refusals are recorded in refused_.
  std::string network_id = main_document ? json::Str(p, "networkId") : std::string();
  std::weak_ptr<int> alive = alive_;
  host_->Fetch(request, [this, alive, id, carried, network_id](const FetchResult& r) {
    // The page may be destroyed or closing before the host answers. The weak pointer and closing_
    // stop the callback from touching it.
    if (!alive.lock() || closing_) return;
    if (r.error == ERR_INTERNET_DISCONNECTED && !carried) {
      // None of our handlers wanted it: the engine loads it itself.
      Cmd("Fetch.continueRequest", json::Value{{"requestId", id}}, nullptr);
    } else if (r.error != ERR_NONE) {
      // Kept under the document's network id for its failure report.
      if (!network_id.empty()) refused_[network_id] = r.error;
      Cmd("Fetch.failRequest", json::Value{{"requestId", id}, {"errorReason", FailReason(r.error)}},
          nullptr);
    } else {
      // A status of 0 from the handler is sent as 200.
      Fulfill(id, r.status ? r.status : 200, r.mime_type, r.body);
    }
  });
}

CefRefPtr<CefRequest> ChromiumPage::MakeRequest(const std::string& url, const json::Value& req) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  CefRequest::HeaderMap headers;
  const json::Value& h = json::At(req, "headers");
  // A headers value that is not an object yields no headers.
  for (auto it = h.begin(); h.is_object() && it != h.end(); ++it) {
    headers.insert({it.key(), json::Str(it.value())});
  }
  CefRefPtr<CefPostData> post;
  const json::Value& entries = json::At(req, "postDataEntries");
  if (json::Size(entries)) {
    post = CefPostData::Create();
    for (size_t i = 0; i < json::Size(entries); ++i) {
      CefRefPtr<CefBinaryValue> bytes = CefBase64Decode(json::Str(json::At(entries, i), "bytes"));
      CefRefPtr<CefPostDataElement> e = CefPostDataElement::Create();
      // An entry whose bytes are empty or fail to decode is still added, as an element with no
      // data.
      if (bytes && bytes->GetSize()) {
        std::string data(bytes->GetSize(), '\0');
        bytes->GetData(&data[0], data.size(), 0);
        e->SetToBytes(data.size(), data.data());
      }
      post->AddElement(e);
    }
  } else if (json::Has(req, "postData")) {
    post = CefPostData::Create();
    CefRefPtr<CefPostDataElement> e = CefPostDataElement::Create();
    const std::string& data = json::Str(req, "postData");
    e->SetToBytes(data.size(), data.data());
    post->AddElement(e);
  }
  std::string method = json::Str(req, "method");
  request->Set(url, method.empty() ? "GET" : method, post, headers);
  return request;
}

void ChromiumPage::Fulfill(const std::string& id, int status, std::string mime,
                           const std::string& body) {
  // For example, "application/json" is sent as "application/json; charset=utf-8", while a mime
  // type that already names a charset is left as it is.
  if (mime.empty()) mime = "text/html";
  bool text = IsText(mime);
  std::string content_type = mime;
  if (text && base::ToLower(mime).find("charset") == std::string::npos)
    content_type += "; charset=utf-8";
  json::Value headers =
      json::Value::array({json::Value{{"name", "Content-Type"}, {"value", content_type}}});
  // Only text bodies pass through RewriteSchemeReferences. Binary bodies are encoded unchanged.
  Cmd("Fetch.fulfillRequest",
      json::Value{{"requestId", id},
                  {"responseCode", status},
                  {"responseHeaders", std::move(headers)},
                  {"body", Base64(text ? RewriteSchemeReferences(body) : body)}},
      nullptr);
}

}  // namespace cef_internal
