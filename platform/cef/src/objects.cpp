// Requests, responses, post data, drag data and streams.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cef_drag_data.h"
#include "cef_response.h"
#include "wrapper/cef_byte_read_handler.h"
#include "wrapper/cef_stream_resource_handler.h"

namespace {

class PostDataElementImpl : public CefPostDataElement {
 public:
  bool IsReadOnly() override { return false; }
  void SetToEmpty() override { type_ = PDE_TYPE_EMPTY, bytes_.clear(), file_.clear(); }
  void SetToFile(const CefString& f) override { type_ = PDE_TYPE_FILE, file_ = f, bytes_.clear(); }
  void SetToBytes(size_t size, const void* bytes) override {
    type_ = PDE_TYPE_BYTES;
    bytes_.assign(static_cast<const char*>(bytes), bytes ? size : 0);
    file_.clear();
  }
  Type GetType() override { return type_; }
  CefString GetFile() override { return file_; }
  size_t GetBytesCount() override { return bytes_.size(); }
  size_t GetBytes(size_t size, void* bytes) override {
    size_t n = std::min(size, bytes_.size());
    if (bytes && n) memcpy(bytes, bytes_.data(), n);
    return n;
  }

 private:
  Type type_ = PDE_TYPE_EMPTY;
  std::string bytes_;
  CefString file_;
  IMPLEMENT_REFCOUNTING(PostDataElementImpl);
};

class PostDataImpl : public CefPostData {
 public:
  bool IsReadOnly() override { return false; }
  size_t GetElementCount() override { return elements_.size(); }
  void GetElements(ElementVector& e) override { e = elements_; }
  bool RemoveElement(CefRefPtr<CefPostDataElement> element) override {
    for (auto it = elements_.begin(); it != elements_.end(); ++it) {
      if (it->get() == element.get()) {
        elements_.erase(it);
        return true;
      }
    }
    return false;
  }
  bool AddElement(CefRefPtr<CefPostDataElement> element) override {
    if (!element) return false;
    elements_.push_back(element);
    return true;
  }
  void RemoveElements() override { elements_.clear(); }

 private:
  ElementVector elements_;
  IMPLEMENT_REFCOUNTING(PostDataImpl);
};

std::atomic<uint64_t> g_request_id{0};

class RequestImpl : public CefRequest {
 public:
  RequestImpl() : id_(++g_request_id) {}
  bool IsReadOnly() override { return false; }
  CefString GetURL() override { return Locked(url_); }
  void SetURL(const CefString& url) override { Assign(url_, url); }
  CefString GetMethod() override { return Locked(method_); }
  void SetMethod(const CefString& m) override { Assign(method_, m); }
  CefString GetReferrerURL() override { return Locked(referrer_); }
  void SetReferrer(const CefString& url) override { Assign(referrer_, url); }
  CefRefPtr<CefPostData> GetPostData() override {
    std::lock_guard<std::mutex> l(m_);
    return post_;
  }
  void SetPostData(CefRefPtr<CefPostData> p) override {
    std::lock_guard<std::mutex> l(m_);
    post_ = p;
    if (p && method_ == CefString("GET")) method_ = "POST";
  }
  void GetHeaderMap(HeaderMap& h) override {
    std::lock_guard<std::mutex> l(m_);
    h = headers_;
  }
  void SetHeaderMap(const HeaderMap& h) override {
    std::lock_guard<std::mutex> l(m_);
    headers_ = h;
  }
  void Set(const CefString& url, const CefString& method, CefRefPtr<CefPostData> post,
           const HeaderMap& headers) override {
    std::lock_guard<std::mutex> l(m_);
    url_ = url, method_ = method, post_ = post, headers_ = headers;
  }
  TransitionType GetTransitionType() override { return TT_EXPLICIT; }
  uint64_t GetIdentifier() override { return id_; }

 private:
  CefString Locked(const CefString& s) {
    std::lock_guard<std::mutex> l(m_);
    return s;
  }
  void Assign(CefString& s, const CefString& v) {
    std::lock_guard<std::mutex> l(m_);
    s = v;
  }
  std::mutex m_;
  CefString url_, method_ = "GET", referrer_;
  CefRefPtr<CefPostData> post_;
  HeaderMap headers_;
  uint64_t id_;
  IMPLEMENT_REFCOUNTING(RequestImpl);
};

class ResponseImpl : public CefResponse {
 public:
  bool IsReadOnly() override { return false; }
  cef_errorcode_t GetError() override { return error_; }
  void SetError(cef_errorcode_t e) override { error_ = e; }
  int GetStatus() override { return status_; }
  void SetStatus(int s) override { status_ = s; }
  CefString GetStatusText() override { return status_text_; }
  void SetStatusText(const CefString& t) override { status_text_ = t; }
  CefString GetMimeType() override { return mime_; }
  void SetMimeType(const CefString& m) override { mime_ = m; }
  CefString GetHeader(const CefString& name) override {
    auto it = headers_.find(name);
    return it == headers_.end() ? CefString() : it->second;
  }
  void GetHeaderMap(HeaderMap& h) override { h = headers_; }
  void SetHeaderMap(const HeaderMap& h) override { headers_ = h; }

 private:
  cef_errorcode_t error_ = ERR_NONE;
  int status_ = 0;
  CefString status_text_, mime_;
  HeaderMap headers_;
  IMPLEMENT_REFCOUNTING(ResponseImpl);
};

class DragDataImpl : public CefDragData {
 public:
  CefRefPtr<CefDragData> Clone() override { return new DragDataImpl(*this); }
  bool IsReadOnly() override { return false; }
  bool IsLink() override { return !link_url_.empty(); }
  bool IsFragment() override { return !text_.empty() || !html_.empty(); }
  bool IsFile() override { return !file_name_.empty() || !files_.empty(); }
  CefString GetLinkURL() override { return link_url_; }
  CefString GetLinkTitle() override { return link_title_; }
  CefString GetLinkMetadata() override { return link_meta_; }
  CefString GetFragmentText() override { return text_; }
  CefString GetFragmentHtml() override { return html_; }
  CefString GetFragmentBaseURL() override { return base_url_; }
  CefString GetFileName() override { return file_name_; }
  size_t GetFileContents(CefRefPtr<CefStreamWriter> writer) override {
    if (!writer) return contents_.size();
    if (contents_.empty()) return 0;
    return writer->Write(contents_.data(), 1, contents_.size());
  }
  bool GetFileNames(std::vector<CefString>& names) override {
    names.clear();
    for (auto& f : files_) names.push_back(f.second.empty() ? f.first : f.second);
    return !names.empty();
  }
  bool GetFilePaths(std::vector<CefString>& paths) override {
    paths.clear();
    for (auto& f : files_) paths.push_back(f.first);
    return !paths.empty();
  }
  void SetLinkURL(const CefString& v) override { link_url_ = v; }
  void SetLinkTitle(const CefString& v) override { link_title_ = v; }
  void SetLinkMetadata(const CefString& v) override { link_meta_ = v; }
  void SetFragmentText(const CefString& v) override { text_ = v; }
  void SetFragmentHtml(const CefString& v) override { html_ = v; }
  void SetFragmentBaseURL(const CefString& v) override { base_url_ = v; }
  void ResetFileContents() override {
    contents_.clear();
    file_name_.clear();
  }
  void AddFile(const CefString& path, const CefString& display_name) override {
    files_.emplace_back(path, display_name);
  }
  void SetFileContents(const CefString& name, const std::string& bytes) override {
    file_name_ = name;
    contents_ = bytes;
  }

 private:
  CefString link_url_, link_title_, link_meta_, text_, html_, base_url_, file_name_;
  std::string contents_;
  std::vector<std::pair<CefString, CefString>> files_;
  IMPLEMENT_REFCOUNTING(DragDataImpl);
};

// Streams ------------------------------------------------------------------

class DataReader : public CefStreamReader {
 public:
  explicit DataReader(std::string data) : data_(std::move(data)) {}
  size_t Read(void* ptr, size_t size, size_t n) override {
    std::lock_guard<std::mutex> l(m_);
    if (!size || !ptr) return 0;
    size_t items = std::min(n, (data_.size() - pos_) / size);
    memcpy(ptr, data_.data() + pos_, items * size);
    pos_ += items * size;
    return items;
  }
  int Seek(int64_t offset, int whence) override {
    std::lock_guard<std::mutex> l(m_);
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? pos_
                   : whence == SEEK_END ? data_.size()
                                        : -1;
    if (base < 0) return -1;
    int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(data_.size())) return -1;
    pos_ = static_cast<size_t>(target);
    return 0;
  }
  int64_t Tell() override { return pos_; }
  int Eof() override { return pos_ >= data_.size(); }
  bool MayBlock() override { return false; }

 private:
  std::mutex m_;
  std::string data_;
  size_t pos_ = 0;
  IMPLEMENT_REFCOUNTING(DataReader);
};

class HandlerReader : public CefStreamReader {
 public:
  explicit HandlerReader(CefRefPtr<CefReadHandler> h) : h_(h) {}
  size_t Read(void* ptr, size_t size, size_t n) override { return h_->Read(ptr, size, n); }
  int Seek(int64_t offset, int whence) override { return h_->Seek(offset, whence); }
  int64_t Tell() override { return h_->Tell(); }
  int Eof() override { return h_->Eof(); }
  bool MayBlock() override { return h_->MayBlock(); }

 private:
  CefRefPtr<CefReadHandler> h_;
  IMPLEMENT_REFCOUNTING(HandlerReader);
};

class HandlerWriter : public CefStreamWriter {
 public:
  explicit HandlerWriter(CefRefPtr<CefWriteHandler> h) : h_(h) {}
  size_t Write(const void* ptr, size_t size, size_t n) override { return h_->Write(ptr, size, n); }
  int Seek(int64_t offset, int whence) override { return h_->Seek(offset, whence); }
  int64_t Tell() override { return h_->Tell(); }
  int Flush() override { return h_->Flush(); }
  bool MayBlock() override { return h_->MayBlock(); }

 private:
  CefRefPtr<CefWriteHandler> h_;
  IMPLEMENT_REFCOUNTING(HandlerWriter);
};

class FileWriter : public CefStreamWriter {
 public:
  explicit FileWriter(FILE* f) : f_(f) {}
  ~FileWriter() override { fclose(f_); }
  size_t Write(const void* ptr, size_t size, size_t n) override { return fwrite(ptr, size, n, f_); }
  int Seek(int64_t offset, int whence) override {
    return fseek(f_, static_cast<long>(offset), whence);
  }
  int64_t Tell() override { return ftell(f_); }
  int Flush() override { return fflush(f_); }
  bool MayBlock() override { return true; }

 private:
  FILE* f_;
  IMPLEMENT_REFCOUNTING(FileWriter);
};

}  // namespace

CefRefPtr<CefPostDataElement> CefPostDataElement::Create() { return new PostDataElementImpl(); }
CefRefPtr<CefPostData> CefPostData::Create() { return new PostDataImpl(); }
CefRefPtr<CefRequest> CefRequest::Create() { return new RequestImpl(); }
CefRefPtr<CefResponse> CefResponse::Create() { return new ResponseImpl(); }
CefRefPtr<CefDragData> CefDragData::Create() { return new DragDataImpl(); }

CefRefPtr<CefStreamReader> CefStreamReader::CreateForFile(const CefString& file_name) {
  FILE* f = _wfopen(file_name.c_str(), L"rb");
  if (!f) return nullptr;
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  fclose(f);
  return new DataReader(std::move(data));
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(void* data, size_t size) {
  if (!data && size) return nullptr;
  return new DataReader(std::string(static_cast<const char*>(data), size));
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForHandler(CefRefPtr<CefReadHandler> handler) {
  if (!handler) return nullptr;
  return new HandlerReader(handler);
}

CefRefPtr<CefStreamWriter> CefStreamWriter::CreateForFile(const CefString& file_name) {
  FILE* f = _wfopen(file_name.c_str(), L"wb");
  if (!f) return nullptr;
  return new FileWriter(f);
}

CefRefPtr<CefStreamWriter> CefStreamWriter::CreateForHandler(CefRefPtr<CefWriteHandler> handler) {
  if (!handler) return nullptr;
  return new HandlerWriter(handler);
}

// Wrapper handlers ---------------------------------------------------------

CefByteReadHandler::CefByteReadHandler(const unsigned char* bytes, size_t size,
                                       CefRefPtr<CefBaseRefCounted> source)
    : bytes_(bytes), size_(static_cast<int64_t>(size)), source_(source) {}

size_t CefByteReadHandler::Read(void* ptr, size_t size, size_t n) {
  base::AutoLock l(lock_);
  if (!size || !ptr) return 0;
  size_t items = std::min(n, static_cast<size_t>(size_ - offset_) / size);
  memcpy(ptr, bytes_ + offset_, items * size);
  offset_ += items * size;
  return items;
}

int CefByteReadHandler::Seek(int64_t offset, int whence) {
  base::AutoLock l(lock_);
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? offset_
                 : whence == SEEK_END ? size_
                                      : -1;
  if (base < 0 || base + offset < 0 || base + offset > size_) return -1;
  offset_ = base + offset;
  return 0;
}

int64_t CefByteReadHandler::Tell() {
  base::AutoLock l(lock_);
  return offset_;
}

int CefByteReadHandler::Eof() {
  base::AutoLock l(lock_);
  return offset_ >= size_;
}

CefStreamResourceHandler::CefStreamResourceHandler(const CefString& mime_type,
                                                   CefRefPtr<CefStreamReader> stream)
    : status_code_(200), status_text_("OK"), mime_type_(mime_type), stream_(stream) {}

CefStreamResourceHandler::CefStreamResourceHandler(int status_code, const CefString& status_text,
                                                   const CefString& mime_type,
                                                   CefResponse::HeaderMap header_map,
                                                   CefRefPtr<CefStreamReader> stream)
    : status_code_(status_code),
      status_text_(status_text),
      mime_type_(mime_type),
      header_map_(header_map),
      stream_(stream) {}

bool CefStreamResourceHandler::ProcessRequest(CefRefPtr<CefRequest> request,
                                              CefRefPtr<CefCallback> callback) {
  callback->Continue();
  return true;
}

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response,
                                                  int64_t& response_length,
                                                  CefString& redirect_url) {
  response->SetStatus(status_code_);
  response->SetStatusText(status_text_);
  response->SetMimeType(mime_type_);
  if (!header_map_.empty()) response->SetHeaderMap(header_map_);
  response_length = stream_ ? -1 : 0;
}

bool CefStreamResourceHandler::ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                                            CefRefPtr<CefCallback> callback) {
  bytes_read = 0;
  if (!stream_ || bytes_to_read <= 0) return false;
  bytes_read = static_cast<int>(stream_->Read(data_out, 1, bytes_to_read));
  return bytes_read > 0;
}
