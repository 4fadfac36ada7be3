#include "page_handler.h"

#include <algorithm>
#include <cstring>

namespace testutil {

BodyHandler::BodyHandler(std::string mime, std::string body, int status)
    : mime_(std::move(mime)), body_(std::move(body)), status_(status) {}

bool BodyHandler::ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback> callback) {
  callback->Continue();
  return true;
}

void BodyHandler::GetResponseHeaders(CefRefPtr<CefResponse> r, int64_t& len, CefString&) {
  r->SetStatus(status_);
  r->SetMimeType(mime_);
  len = static_cast<int64_t>(body_.size());
}

bool BodyHandler::ReadResponse(void* out, int n, int& read, CefRefPtr<CefCallback>) {
  read = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), body_.size() - pos_));
  memcpy(out, body_.data() + pos_, static_cast<size_t>(read));
  pos_ += static_cast<size_t>(read);
  return read > 0;
}

}  // namespace testutil
