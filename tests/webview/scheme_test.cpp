/*
 * Tests the custom scheme's resource handler, module resource lookup, the test-origin URL filter
 * and resource providers, scheme registration, and the certificate text helpers. Serve runs a
 * handler the way the runtime does: it creates it through the factory, calls ProcessRequest and
 * GetResponseHeaders, then calls ReadResponse in 7-byte pieces until it returns false.
 * ProviderRequest stands in for a resource manager, so providers can be called directly. The last
 * two tests load pages in real browsers: one through the fixture, one through ManagedClient, whose
 * request hooks forward to a CefResourceManager set up by SetUpResourceManager.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "browser_env.h"
#include "customer_scheme.h"
#include "resource_util.h"
#include "test/cef_test_hooks.h"

namespace {

using webtest::BrowserTest;
using webtest::PumpUntil;

// Counts Continue and Cancel calls, so tests can check a handler answered exactly once.
class CountingCallback : public CefCallback {
 public:
  void Continue() override { ++continued; }
  void Cancel() override { ++cancelled; }
  int continued = 0, cancelled = 0;
  IMPLEMENT_REFCOUNTING(CountingCallback);
};

CefRefPtr<CefRequest> MakeRequest(const std::string& url, const std::string& method = "GET") {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  request->SetMethod(method);
  return request;
}

// Creates the post data the first time it is used, so later calls add elements after the earlier
// ones, in call order.
void AddBytes(CefRefPtr<CefRequest> request, const std::string& bytes) {
  CefRefPtr<CefPostData> data = request->GetPostData();
  if (!data) {
    data = CefPostData::Create();
    request->SetPostData(data);
  }
  CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
  element->SetToBytes(bytes.size(), bytes.data());
  data->AddElement(element);
}

// Needs post data already on the request, so each test calls AddBytes first.
void AddElement(CefRefPtr<CefRequest> request, CefRefPtr<CefPostDataElement> element) {
  request->GetPostData()->AddElement(element);
}

// length stays -1 and the other fields stay empty when the handler refuses the request.
struct Served {
  bool handled = false;
  int status = 0;
  std::string mime_type;
  int64_t length = -1;
  std::string body;
};

// Runs the resource-handler protocol the way the runtime does, reading in
// small pieces.
Served Serve(CefRefPtr<CefRequest> request) {
  Served served;
  CefRefPtr<CefResourceHandler> handler =
      browser::scheme::ClientSchemeHandlerFactory().Create(nullptr, nullptr, "live", request);
  CefRefPtr<CountingCallback> callback = new CountingCallback();
  served.handled = handler->ProcessRequest(request, callback);
  // A refused request stops here; no headers or body are read.
  if (!served.handled) return served;
  // The handler must call Continue exactly once before ProcessRequest returns.
  EXPECT_EQ(callback->continued, 1);
  CefRefPtr<CefResponse> response = CefResponse::Create();
  CefString redirect;
  handler->GetResponseHeaders(response, served.length, redirect);
  served.status = response->GetStatus();
  served.mime_type = response->GetMimeType().ToString();
  EXPECT_TRUE(redirect.empty());
  // A buffer of seven bytes forces many reads, so a page is split across calls.
  char buffer[7];
  int read = 0;
  while (handler->ReadResponse(buffer, sizeof(buffer), read, callback)) {
    EXPECT_GT(read, 0);
    served.body.append(buffer, read);
  }
  // A final false must come with zero bytes read.
  EXPECT_EQ(read, 0);
  return served;
}

TEST(LiveScheme, HandlerPageShowsTheRequestAsText) {
  // The query holds markup, which must show escaped in the dump.
  Served page = Serve(MakeRequest("live://tests/handler.html?q=<i>"));
  ASSERT_TRUE(page.handled);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.mime_type, "text/html");
  // The length given in the headers must equal the bytes actually read.
  EXPECT_EQ(page.length, static_cast<int64_t>(page.body.size()));
  EXPECT_EQ(page.body.find("<html><head><title>Client Scheme Handler</title>"), 0u);
  EXPECT_NE(page.body.find("<img src=\"live://tests/logo.png\"><pre>"), std::string::npos);
  EXPECT_NE(page.body.find("<pre>URL: live://tests/handler.html?q=&lt;i&gt;\nMethod: GET</pre>"),
            std::string::npos);
  EXPECT_NE(page.body.find("<form method=\"POST\" action=\"handler.html\">"), std::string::npos);
  EXPECT_EQ(page.body.find("<i>"), std::string::npos);
}

// Headers and every kind of post element are dumped as escaped text. HeaderMap is sorted by key,
// so Content-Type comes before X-Probe. The "" element shows "(empty)" and the file element shows
// its escaped path.
TEST(LiveScheme, PostedFormAppearsInTheDump) {
  CefRefPtr<CefRequest> request = MakeRequest("live://tests/handler.html", "POST");
  CefRequest::HeaderMap headers;
  headers.insert({"Content-Type", "application/x-www-form-urlencoded"});
  headers.insert({"X-Probe", "<hdr>"});
  request->SetHeaderMap(headers);
  AddBytes(request, "field1=a&field2=<b>");
  AddBytes(request, "");
  CefRefPtr<CefPostDataElement> file = CefPostDataElement::Create();
  file->SetToFile("C:\\up<load>.txt");
  AddElement(request, file);
  AddElement(request, CefPostDataElement::Create());  // empty: adds nothing
  Served page = Serve(request);
  ASSERT_TRUE(page.handled);
  EXPECT_NE(page.body.find("URL: live://tests/handler.html\nMethod: POST"
                           "\nHeaders:\n\tContent-Type: application/x-www-form-urlencoded"
                           "\n\tX-Probe: &lt;hdr&gt;"
                           "\nPost Data:\n\tBytes: field1=a&amp;field2=&lt;b&gt;"
                           "\n\tBytes: (empty)\n\tFile: C:\\up&lt;load&gt;.txt</pre>"),
            std::string::npos)
      << page.body;
}

// A path ending in handler.html is served even after logo.png. A path for logo.png alone is
// refused because the module has no such resource. Other names and the bare host are refused.
TEST(LiveScheme, OtherPathsAreRefused) {
  const struct {
    const char* url;
    bool handled;
  } cases[] = {
      {"live://tests/handler.html", true},
      {"live://tests/logo.png/handler.html", true},  // the page wins
      {"live://tests/logo.png", false},              // no such module resource
      {"live://tests/other.html", false},
      {"live://tests/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Each URL goes through the full Serve path, from factory to final read.
    EXPECT_EQ(Serve(MakeRequest(c.url)).handled, c.handled);
  }
}

// A buffer 100 bytes larger than the length gets the whole page in one read. The next read returns
// false with zero bytes.
TEST(LiveScheme, ReadingPastTheEndGivesTheRestThenNothing) {
  CefRefPtr<CefRequest> request = MakeRequest("live://tests/handler.html");
  browser::scheme::ClientSchemeHandler handler;
  // The extra reference keeps the count above zero, so releases from callbacks can never reach
  // zero and delete a stack object.
  handler.AddRef();  // on the stack: never deleted by the count
  CefRefPtr<CountingCallback> callback = new CountingCallback();
  ASSERT_TRUE(handler.ProcessRequest(request, callback));
  CefRefPtr<CefResponse> response = CefResponse::Create();
  int64_t length = 0;
  CefString redirect;
  handler.GetResponseHeaders(response, length, redirect);
  // The size comes from the length the headers reported.
  std::string body(static_cast<size_t>(length) + 100, '\0');
  int read = -1;
  ASSERT_TRUE(handler.ReadResponse(&body[0], static_cast<int>(body.size()), read, callback));
  EXPECT_EQ(read, length);
  EXPECT_FALSE(handler.ReadResponse(&body[0], 10, read, callback));
  EXPECT_EQ(read, 0);
}

// Lookup is case-sensitive: "logo.png" has an id but "LOGO.PNG" has none. Even with an id, loading
// fails in this module and the output string is left untouched; opening gives null.
TEST(ModuleResources, UnknownNamesAndMissingResourcesFail) {
  EXPECT_EQ(browser::FindResourceId("logo.png"), 1001);
  EXPECT_EQ(browser::FindResourceId("LOGO.PNG"), 0);
  EXPECT_EQ(browser::FindResourceId("other.png"), 0);
  std::string data = "unchanged";
  EXPECT_FALSE(browser::LoadModuleResource("logo.png", data));
  EXPECT_FALSE(browser::LoadModuleResource("other.png", data));
  EXPECT_EQ(data, "unchanged");
  EXPECT_FALSE(browser::OpenModuleResource("logo.png"));
}

TEST(TestOrigin, FilterAddsHtmlToPathsWithoutExtension) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://tests/request", "http://tests/request.html"},
      {"http://tests/a/b?x=1", "http://tests/a/b.html?x=1"},
      {"http://tests/a/b#top", "http://tests/a/b.html#top"},
      {"http://tests/a.png", "http://tests/a.png"},
      {"http://tests/a.b/c", "http://tests/a.b/c.html"},
      {"http://other/request", "http://other/request"},
      {"http://tests/", "http://tests/.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(browser::FilterTestUrl(c.in), c.out);
  }
}

// One provider request, answered on the calling thread.
class ProviderRequest : public CefResourceManager::Request {
 public:
  // Continue records the handler. The filter and MIME resolver it reports are FilterTestUrl and
  // GetMimeTypeForUrl.
  explicit ProviderRequest(CefRefPtr<CefRequest> request) : request_(request) {}
  std::string url() const override { return request_->GetURL().ToString(); }
  CefRefPtr<CefBrowser> browser() const override { return nullptr; }
  CefRefPtr<CefFrame> frame() const override { return nullptr; }
  CefRefPtr<CefRequest> request() const override { return request_; }
  CefResourceManager::UrlFilter url_filter() const override { return browser::FilterTestUrl; }
  CefResourceManager::MimeTypeResolver mime_type_resolver() const override {
    return GetMimeTypeForUrl;
  }
  void Continue(CefRefPtr<CefResourceHandler> handler) override {
    continued = true;
    this->handler = handler;
  }
  void Stop() override {}
  bool continued = false;
  CefRefPtr<CefResourceHandler> handler;

 private:
  CefRefPtr<CefRequest> request_;
  IMPLEMENT_REFCOUNTING(ProviderRequest);
};

// Only the exact URL is answered; a query makes it a different URL. Refused requests never have
// Continue called.
TEST(TestOrigin, RequestDumpAnswersOnlyItsExactUrl) {
  browser::RequestDumpResourceProvider provider("http://tests/request.html");
  const struct {
    const char* url;
    bool answered;
  } cases[] = {
      {"http://tests/request.html", true},
      {"http://tests/request.html?x=1", false},
      {"http://tests/other.html", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    CefRefPtr<ProviderRequest> request = new ProviderRequest(MakeRequest(c.url));
    EXPECT_EQ(provider.OnRequest(request), c.answered);
    EXPECT_EQ(request->continued, c.answered);
    if (!c.answered) continue;
    ASSERT_TRUE(request->handler);
    CefRefPtr<CountingCallback> callback = new CountingCallback();
    ASSERT_TRUE(request->handler->ProcessRequest(request->request(), callback));
    char buffer[256] = {};
    int read = 0;
    // One byte is held back, so the whole short page must fit in a single read.
    request->handler->ReadResponse(buffer, sizeof(buffer) - 1, read, callback);
    EXPECT_EQ(std::string(buffer, read),
              "<html><body bgcolor=\"white\"><pre>URL: http://tests/request.html\nMethod: "
              "GET</pre></body></html>");
  }
}

// Everything the request brings is shown as text on the dump page.
TEST(TestOrigin, RequestDumpShowsHeadersAndPostDataAsText) {
  // The dump must escape markup in headers, in bytes, and in file paths alike.
  browser::RequestDumpResourceProvider provider("http://tests/request.html");
  CefRefPtr<CefRequest> posted = MakeRequest("http://tests/request.html", "POST");
  CefRequest::HeaderMap headers;
  headers.insert({"X-Probe", "<script>h()</script>"});
  posted->SetHeaderMap(headers);
  AddBytes(posted, "a=<b>&c=1");
  CefRefPtr<CefPostDataElement> file = CefPostDataElement::Create();
  file->SetToFile("C:\\<f>.txt");
  AddElement(posted, file);
  CefRefPtr<ProviderRequest> request = new ProviderRequest(posted);
  ASSERT_TRUE(provider.OnRequest(request));
  ASSERT_TRUE(request->handler);
  CefRefPtr<CountingCallback> callback = new CountingCallback();
  ASSERT_TRUE(request->handler->ProcessRequest(posted, callback));
  std::string page;
  char buffer[64];
  int read = 0;
  // Reads until the handler reports the end, however many 64-byte pieces the page takes.
  while (request->handler->ReadResponse(buffer, sizeof(buffer), read, callback))
    page.append(buffer, read);
  EXPECT_EQ(page,
            "<html><body bgcolor=\"white\"><pre>URL: http://tests/request.html\nMethod: POST"
            "\nHeaders:\n\tX-Probe: &lt;script&gt;h()&lt;/script&gt;"
            "\nPost Data:\n\tBytes: a=&lt;b&gt;&amp;c=1\n\tFile: C:\\&lt;f&gt;.txt"
            "</pre></body></html>");
}

// A URL on another host is refused, so a manager would move on. A missing resource on the tests
// host is taken but continued with no handler.
TEST(TestOrigin, BinaryProviderPassesOnWhatItCannotServe) {
  browser::BinaryResourceProvider provider("http://tests/");
  CefRefPtr<ProviderRequest> other = new ProviderRequest(MakeRequest("http://other/logo.png"));
  EXPECT_FALSE(provider.OnRequest(other));
  CefRefPtr<ProviderRequest> missing = new ProviderRequest(MakeRequest("http://tests/logo.png"));
  EXPECT_TRUE(provider.OnRequest(missing));
  EXPECT_TRUE(missing->continued);
  EXPECT_FALSE(missing->handler) << "no handler: the manager asks the next provider";
}

// Writes each call as the scheme name followed by its six flags as 0 or 1 digits, in parameter
// order.
class RecordingRegistrar : public CefSchemeRegistrar {
 public:
  bool AddCustomScheme(const CefString& scheme, bool standard, bool local, bool isolated,
                       bool secure, bool cors, bool csp_bypassing) override {
    calls.push_back(scheme.ToString() + " " + std::to_string(standard) + std::to_string(local) +
                    std::to_string(isolated) + std::to_string(secure) + std::to_string(cors) +
                    std::to_string(csp_bypassing));
    return true;
  }
  std::vector<std::string> calls;
};

TEST(LiveScheme, CustomSchemeIsStandardAndCorsEnabled) {
  RecordingRegistrar registrar;
  browser::scheme::RegisterCustomScheme(&registrar);
  // "client 100010" means one registration of "client", with only the standard and cors flags set.
  EXPECT_EQ(registrar.calls, std::vector<std::string>{"client 100010"});
}

// 0x5 is bits 0x1 and 0x4, which give two names, each followed by "<br/>". 0x8 alone gives no
// names, so it shows the blank cell.
TEST(CertificateText, StatusTimeAndBase64) {
  EXPECT_EQ(browser::CertStatusText(static_cast<cef_cert_status_t>(0x5)),
            "CERT_STATUS_COMMON_NAME_INVALID<br/>CERT_STATUS_AUTHORITY_INVALID<br/>");
  EXPECT_EQ(browser::CertStatusText(static_cast<cef_cert_status_t>(0x8)), "&nbsp;");
  EXPECT_EQ(browser::CertStatusText(CERT_STATUS_CT_COMPLIANCE_FAILED),
            "CERT_STATUS_CT_COMPLIANCE_FAILED<br/>");

  CefTime time;
  time.year = 2017;
  time.month = 3;
  time.day_of_month = 5;
  time.hour = 9;
  time.minute = 4;
  time.second = 3;
  // Month 3 becomes "March", and the hour, minute and second get two digits each.
  EXPECT_EQ(browser::TimeText(time), "March 5, 2017 09:04:03");
  // A default CefTime is shown as "Unspecified"; null binary data shows the blank cell.
  EXPECT_EQ(browser::TimeText(CefTime()), "Unspecified");

  EXPECT_EQ(browser::BinaryToBase64Text(nullptr), "&nbsp;");
  EXPECT_EQ(browser::BinaryToBase64Text(CefBinaryValue::Create("abcd", 4)), "YWJjZA==");
}

TEST_F(BrowserTest, LiveSchemeServesItsPageThroughTheRuntime) {
  // "live" is not a standard scheme: its handler serves every host.
  CreatePage("live://elsewhere/handler.html");
  // The first page, on the host "elsewhere", must already show the handler's dump.
  EXPECT_NE(Source(handler_->GetBrowser()).find("URL: live://elsewhere/handler.html"),
            std::string::npos);
  const int loaded = delegate_.load_ends;
  handler_->GetBrowser()->GetMainFrame()->LoadURL("live://tests/handler.html");
  // Waits for a load end after the count taken before LoadURL.
  ASSERT_TRUE(PumpUntil([&] { return delegate_.load_ends > loaded; }));
  std::string source = Source(handler_->GetBrowser());
  EXPECT_NE(source.find("Client Scheme Handler"), std::string::npos);
  EXPECT_NE(source.find("URL: live://tests/handler.html"), std::string::npos);

  // The form posts back to the page; its fields show in the dump.
  CefRefPtr<CefRequest> post = MakeRequest("live://tests/handler.html", "POST");
  AddBytes(post, "field1=x&field2=y");
  const int loads = delegate_.load_ends;
  // The request carries a POST body, so the dump gains a Post Data section with the "&" escaped.
  handler_->GetBrowser()->GetMainFrame()->LoadRequest(post);
  ASSERT_TRUE(PumpUntil([&] { return delegate_.load_ends > loads; }));
  source = Source(handler_->GetBrowser());
  EXPECT_NE(source.find("Method: POST\nPost Data:\n\tBytes: field1=x&amp;field2=y"),
            std::string::npos)
      << source;
}

// A client whose request handler is a resource manager set up for the test
// origin.
class ManagedClient : public CefClient,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler {
 public:
  // The manager is created and set up here, before any browser can ask it for resources.
  ManagedClient() : manager(new CefResourceManager()) { browser::SetUpResourceManager(manager); }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) override {
    statuses.push_back(status);
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode code, const CefString&,
                   const CefString&) override {
    errors.push_back(code);
  }
  // Both request hooks go to the manager, which picks a provider for each request.
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                                          CefRefPtr<CefRequest> r,
                                          CefRefPtr<CefRequestCallback> c) override {
    return manager->OnBeforeResourceLoad(b, f, r, c);
  }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                                                   CefRefPtr<CefRequest> r) override {
    return manager->GetResourceHandler(b, f, r);
  }
  CefRefPtr<CefResourceManager> manager;
  CefRefPtr<CefBrowser> browser;
  std::vector<int> statuses, errors;
  bool closed = false;
  IMPLEMENT_REFCOUNTING(ManagedClient);
};

TEST_F(BrowserTest, TestOriginServesTheRequestDumpThroughTheFilter) {
  CefRefPtr<ManagedClient> client = new ManagedClient();
  CefWindowInfo info;
  info.SetAsWindowless(windows_->host(), false);
  // "request" gains ".html" from the filter, then the dump provider answers.
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), "http://tests/request",
                                            CefBrowserSettings(), nullptr));
  // Waits for whichever comes first, a load end or an error, so a failure cannot hang the test.
  ASSERT_TRUE(PumpUntil([&] { return !client->statuses.empty() || !client->errors.empty(); }));
  ASSERT_EQ(client->statuses, std::vector<int>{200});
  const std::string page = Source(client->browser);
  // The dump starts with the address as it was asked for, before any ".html" that the filter adds.
  EXPECT_EQ(page.find("<html><body bgcolor=\"white\"><pre>URL: http://tests/request"), 0u) << page;
  EXPECT_NE(page.find("\nMethod: GET"), std::string::npos) << page;

  // With a query the dump provider refuses, and nothing else serves it.
  client->browser->GetMainFrame()->LoadURL("http://tests/request?a=1");
  ASSERT_TRUE(PumpUntil([&] { return !client->errors.empty(); }));
  // Cleared, so the next wait needs a new error.
  client->errors.clear();

  // The logo is not among the program's resources: nothing serves it.
  client->browser->GetMainFrame()->LoadURL("http://tests/logo.png");
  ASSERT_TRUE(PumpUntil([&] { return !client->errors.empty(); }));
  client->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return client->closed; }));
  // Drops the client's reference to the closed browser.
  client->browser = nullptr;
}

}  // namespace
