/*
 * Builds what the browser serves without a network on the test origin: a plain-text dump of a
 * request, files taken from the executable's own resources, and text pieces for a certificate
 * page. Module resources are found by name in a fixed table, then by id in the running module, and
 * the binary provider turns those bytes into stream responses. SetUpResourceManager installs the
 * URL filter and both providers on the IO thread.
 */
#include "base/string_util.h"
#include "resource_util.h"

#include <cstdio>

#include "cef_parser.h"
#include "cef_task.h"
#include "wrapper/cef_byte_read_handler.h"
#include "wrapper/cef_stream_resource_handler.h"

namespace browser {

const char kTestHost[] = "tests";
const char kTestOrigin[] = "http://tests/";

namespace {

// The program's own binary resources are of this numeric type.
const int kBinaryResourceType = 256;

// Maps a resource name to its id; FindResourceId returns 0 for unknown names, so no row may use 0.
struct ResourceName {
  const char* name;
  int id;
};
const ResourceName kResourceNames[] = {
    {"logo.png", 1001},
};

}  // namespace

// Post data elements are read in order: byte elements are copied and cut to the count GetBytes
// reports, file elements show only their path, and other element types are left out.
std::string DumpRequest(CefRefPtr<CefRequest> request) {
  std::string text = "URL: " + request->GetURL().ToString();
  text += "\nMethod: " + request->GetMethod().ToString();

  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  if (!headers.empty()) {
    text += "\nHeaders:";
    for (const auto& header : headers)
      text +=
          "\n\t" + CefString(header.first).ToString() + ": " + CefString(header.second).ToString();
  }

  CefRefPtr<CefPostData> post_data = request->GetPostData();
  if (post_data && post_data->GetElementCount() > 0) {
    text += "\nPost Data:";
    CefPostData::ElementVector elements;
    post_data->GetElements(elements);
    for (const auto& element : elements) {
      if (element->GetType() == PDE_TYPE_BYTES) {
        text += "\n\tBytes: ";
        size_t size = element->GetBytesCount();
        if (size == 0) {
          text += "(empty)";
        } else {
          std::string bytes(size, '\0');
          bytes.resize(element->GetBytes(size, &bytes[0]));
          text += bytes;
        }
      } else if (element->GetType() == PDE_TYPE_FILE) {
        text += "\n\tFile: " + element->GetFile().ToString();
      }
    }
  }
  return text;
}

int FindResourceId(const char* resource_name) {
  for (const ResourceName& row : kResourceNames)
    if (strcmp(row.name, resource_name) == 0) return row.id;
  return 0;
}

// Searches the running executable for a resource of kBinaryResourceType; the outputs are written
// only after every step succeeds, and nothing here frees the bytes.
bool LoadModuleResource(int resource_id, DWORD& dwSize, LPBYTE& pBytes) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found =
      FindResourceW(module, MAKEINTRESOURCEW(resource_id), MAKEINTRESOURCEW(kBinaryResourceType));
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return false;
  DWORD size = SizeofResource(module, found);
  LPBYTE bytes = static_cast<LPBYTE>(LockResource(loaded));
  if (size == 0 || !bytes) return false;
  dwSize = size;
  pBytes = bytes;
  return true;
}

bool LoadModuleResource(const char* resource_name, std::string& resource_data) {
  int id = FindResourceId(resource_name);
  if (id == 0) return false;
  DWORD size = 0;
  LPBYTE bytes = nullptr;
  if (!LoadModuleResource(id, size, bytes)) return false;
  // Copies exactly size bytes, so zero bytes inside a resource are kept.
  resource_data.assign(reinterpret_cast<const char*>(bytes), size);
  return true;
}

CefRefPtr<CefStreamReader> OpenModuleResource(const char* resource_name) {
  int id = FindResourceId(resource_name);
  if (id == 0) return nullptr;
  DWORD size = 0;
  LPBYTE bytes = nullptr;
  if (!LoadModuleResource(id, size, bytes)) return nullptr;
  return CefStreamReader::CreateForHandler(new CefByteReadHandler(bytes, size, nullptr));
}

// Matches only this exact URL; the dump is HTML-escaped because header or post text may hold
// markup.
bool RequestDumpResourceProvider::OnRequest(CefRefPtr<CefResourceManager::Request> request) {
  if (request->url() != url_) return false;
  std::string page = "<html><body bgcolor=\"white\"><pre>" +
                     base::EscapeHtml(DumpRequest(request->request())) + "</pre></body></html>";
  CefRefPtr<CefStreamReader> stream =
      CefStreamReader::CreateForData(const_cast<char*>(page.data()), page.size());
  request->Continue(new CefStreamResourceHandler("text/html", stream));
  return true;
}

bool BinaryResourceProvider::OnRequest(CefRefPtr<CefResourceManager::Request> request) {
  const std::string url = request->url();
  if (url.compare(0, url_path_.size(), url_path_) != 0) return false;
  CefRefPtr<CefResourceHandler> handler;
  const std::string relative_path = url.substr(url_path_.size());
  if (!relative_path.empty()) {
    CefRefPtr<CefStreamReader> stream = OpenModuleResource(relative_path.c_str());
    if (stream) handler = new CefStreamResourceHandler(request->mime_type_resolver()(url), stream);
  }
  request->Continue(handler);
  return true;
}

CefResourceManager::Provider* CreateBinaryResourceProvider(const std::string& url_path) {
  return new BinaryResourceProvider(url_path);
}

std::string FilterTestUrl(const std::string& url) {
  const std::string origin = kTestOrigin;
  if (url.compare(0, origin.size(), origin) != 0) return url;
  size_t suffix_at = url.find('?');
  if (suffix_at == std::string::npos) suffix_at = url.find('#');
  std::string base = suffix_at == std::string::npos ? url : url.substr(0, suffix_at);
  std::string suffix = suffix_at == std::string::npos ? std::string() : url.substr(suffix_at);
  size_t slash = base.rfind('/');
  if (slash == std::string::npos) return url;
  if (base.find('.', slash) != std::string::npos) return url;
  return base + ".html" + suffix;
}

void SetUpResourceManager(CefRefPtr<CefResourceManager> resource_manager) {
  // Reposts itself with the same manager to the IO thread and returns, so the filter and providers
  // are always added there.
  if (!CefCurrentlyOn(TID_IO)) {
    CefPostTask(TID_IO, base::Bind(SetUpResourceManager, resource_manager));
    return;
  }
  const std::string origin = kTestOrigin;
  resource_manager->SetUrlFilter(FilterTestUrl);
  // The dump provider gets order 0 and the module provider 100; both cover the test origin, but
  // the dump provider answers only request.html.
  resource_manager->AddProvider(new RequestDumpResourceProvider(origin + "request.html"), 0,
                                std::string());
  resource_manager->AddProvider(CreateBinaryResourceProvider(origin), 100, std::string());
}

std::string BinaryToBase64Text(CefRefPtr<CefBinaryValue> value) {
  if (!value) return "&nbsp;";
  std::string bytes(value->GetSize(), '\0');
  // GetData may return fewer bytes than GetSize; the string is cut to the count read.
  if (!bytes.empty()) bytes.resize(value->GetData(&bytes[0], bytes.size(), 0));
  return CefBase64Encode(bytes.data(), bytes.size()).ToString();
}

std::string CertStatusText(cef_cert_status_t status) {
  static const struct {
    int flag;
    const char* name;
  } kFlags[] = {
      {CERT_STATUS_COMMON_NAME_INVALID, "CERT_STATUS_COMMON_NAME_INVALID"},
      {CERT_STATUS_DATE_INVALID, "CERT_STATUS_DATE_INVALID"},
      {CERT_STATUS_AUTHORITY_INVALID, "CERT_STATUS_AUTHORITY_INVALID"},
      {CERT_STATUS_NO_REVOCATION_MECHANISM, "CERT_STATUS_NO_REVOCATION_MECHANISM"},
      {CERT_STATUS_UNABLE_TO_CHECK_REVOCATION, "CERT_STATUS_UNABLE_TO_CHECK_REVOCATION"},
      {CERT_STATUS_REVOKED, "CERT_STATUS_REVOKED"},
      {CERT_STATUS_INVALID, "CERT_STATUS_INVALID"},
      {CERT_STATUS_WEAK_SIGNATURE_ALGORITHM, "CERT_STATUS_WEAK_SIGNATURE_ALGORITHM"},
      {CERT_STATUS_NON_UNIQUE_NAME, "CERT_STATUS_NON_UNIQUE_NAME"},
      {CERT_STATUS_WEAK_KEY, "CERT_STATUS_WEAK_KEY"},
      {CERT_STATUS_PINNED_KEY_MISSING, "CERT_STATUS_PINNED_KEY_MISSING"},
      {CERT_STATUS_NAME_CONSTRAINT_VIOLATION, "CERT_STATUS_NAME_CONSTRAINT_VIOLATION"},
      {CERT_STATUS_VALIDITY_TOO_LONG, "CERT_STATUS_VALIDITY_TOO_LONG"},
      {CERT_STATUS_IS_EV, "CERT_STATUS_IS_EV"},
      {CERT_STATUS_REV_CHECKING_ENABLED, "CERT_STATUS_REV_CHECKING_ENABLED"},
      {CERT_STATUS_SHA1_SIGNATURE_PRESENT, "CERT_STATUS_SHA1_SIGNATURE_PRESENT"},
      {CERT_STATUS_CT_COMPLIANCE_FAILED, "CERT_STATUS_CT_COMPLIANCE_FAILED"},
  };
  std::string text;
  // Names follow table order; set bits missing from the table are ignored.
  for (const auto& row : kFlags)
    if (status & row.flag) text += std::string(row.name) + "<br/>";
  return text.empty() ? "&nbsp;" : text;
}

std::string TimeText(const CefTime& value) {
  time_t t = 0;
  cef_time_to_timet(&value, &t);
  // A time whose conversion leaves t at 0 reads as Unspecified; a month outside 1 to 12 prints as
  // Invalid.
  if (t == 0) return "Unspecified";
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const char* month = value.month >= 1 && value.month <= 12 ? kMonths[value.month - 1] : "Invalid";
  char buffer[96];
  // snprintf truncates instead of overflowing when the fields are unexpectedly long.
  snprintf(buffer, sizeof(buffer), "%s %d, %d %02d:%02d:%02d", month, value.day_of_month,
           value.year, value.hour, value.minute, value.second);
  return buffer;
}

}  // namespace browser
