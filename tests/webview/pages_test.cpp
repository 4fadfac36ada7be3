/*
 * Tests the error and certificate pages, the request handler's answers, and recovery after a
 * renderer crash. GetErrorString and GetDataURI are called directly. The other tests drive the
 * fixture's handler_ in a real runtime and read results back through Source, or through the
 * delegate's recorded addresses and load count. Decision records Continue answers. PortalFactory
 * serves a stub page for the portal host, so crash recovery can finish its load with no network.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "browser_env.h"
#include "cef_parser.h"
#include "resource_util.h"
#include "test/cef_test_hooks.h"
#include "wrapper/cef_stream_resource_handler.h"

namespace {

using webtest::BrowserTest;
using webtest::PumpUntil;

// Known codes map to their names. Anything else maps to "UNKNOWN", including -1, -212 between two
// named codes, and positive values.
TEST(ErrorText, NamesOfNetworkErrors) {
  const struct {
    int code;
    const char* name;
  } cases[] = {
      {0, "ERR_NONE"},
      {-2, "ERR_FAILED"},
      {-105, "ERR_NAME_NOT_RESOLVED"},
      {-213, "ERR_CERT_END"},
      {-501, "ERR_INSECURE_RESPONSE"},
      {-1, "UNKNOWN"},
      {-212, "UNKNOWN"},
      {1, "UNKNOWN"},
      {105, "UNKNOWN"},
  };
  for (const auto& c : cases) {
    // Each failure report names the code being tried.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(browser::GetErrorString(static_cast<cef_errorcode_t>(c.code)), c.name);
  }
}

TEST(ErrorText, DataUriEscapesTheBase64Text) {
  // "?>>" encodes to "Pz4+", whose "+" must be escaped in a URI.
  EXPECT_EQ(browser::GetDataURI("?>>", "text/html"), "data:text/html;base64,Pz4%2B");
  // "a" encodes to "YQ==", and each "=" of padding is escaped to %3D.
  EXPECT_EQ(browser::GetDataURI("a", "text/plain"), "data:text/plain;base64,YQ%3D%3D");
}

// Records each Continue answer in call order and ignores Cancel, so a test can compare the whole
// list of answers.
class Decision : public CefRequestCallback {
 public:
  void Continue(bool allow) override { answers.push_back(allow); }
  void Cancel() override {}
  std::vector<bool> answers;
  IMPLEMENT_REFCOUNTING(Decision);
};

// Markup placed in the subject and the URL must come out as text: no raw tag may appear in the
// generated page.
TEST_F(BrowserTest, CertificatePageShowsMarkupFromOutsideAsText) {
  CreatePage();
  cef_test::TestCertificate cert;
  cert.subject = "<b>Evil & Co</b>";
  cert.issuer = "";
  cert.serial = "abcd";
  cert.der = "DER";
  cert.chain_der = {"CHAIN"};
  cert.chain_pem = {"PEMCHAIN"};
  cert.status = static_cast<cef_cert_status_t>(CERT_STATUS_DATE_INVALID);
  // The quote and angle brackets would break out of the href attribute if they were not escaped.
  const std::string url = "https://x.example/\"><script>alert(1)</script>";

  // Taking the load count before the call lets the wait below see the certificate page's own load.
  const int loads = delegate_.load_ends;
  // The handler answers false and loads a certificate page into the browser instead.
  EXPECT_FALSE(handler_->OnCertificateError(handler_->GetBrowser(), ERR_CERT_DATE_INVALID, url,
                                            cef_test::MakeSslInfo(cert), new Decision()));
  ASSERT_TRUE(PumpUntil([&] { return delegate_.load_ends > loads; }));
  const std::string page = Source(handler_->GetBrowser());

  EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
  EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
  // The quote becomes &quot; and the brackets become &gt; and &lt;; the same escaped text fills
  // both the href and the link text.
  const std::string shown = "https://x.example/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;";
  EXPECT_NE(page.find("URL: <a href=\"" + shown + "\">" + shown + "</a>"), std::string::npos);
  EXPECT_NE(
      page.find("<br/>Error: ERR_CERT_DATE_INVALID (-201)<br/>X.509 Certificate Information:"),
      std::string::npos);
  // An empty issuer shows as &nbsp;, serial "abcd" shows as base64 "YWJjZA==", the status shows
  // its bit name, and an unset start time shows as "Unspecified".
  EXPECT_NE(page.find("<tr><td>Subject</td><td>&lt;b&gt;Evil &amp; Co&lt;/b&gt;</td></tr>"
                      "<tr><td>Issuer</td><td>&nbsp;</td></tr>"
                      "<tr><td>Serial #*</td><td>YWJjZA==</td></tr>"
                      "<tr><td>Status</td><td>CERT_STATUS_DATE_INVALID<br/></td></tr>"
                      "<tr><td>Valid Start</td><td>Unspecified</td></tr>"),
            std::string::npos)
      << page;
  // The certificate, then its chain; a missing PEM shows as a blank cell.
  const std::string cell = "<td style=\"max-width:800px;overflow:scroll;\">";
  // Worked base64: "DER" gives "REVS", "CHAIN" gives "Q0hBSU4=", and "PEMCHAIN" gives
  // "UEVNQ0hBSU4=".
  EXPECT_NE(page.find("<tr><td>DER Encoded*</td>" + cell + "REVS</td></tr>" +
                      "<tr><td>PEM Encoded*</td>" + cell + "&nbsp;</td></tr>" +
                      "<tr><td>DER Encoded*</td>" + cell + "Q0hBSU4=</td></tr>" +
                      "<tr><td>PEM Encoded*</td>" + cell + "UEVNQ0hBSU4=</td></tr>" +
                      "</table> * Displayed value is base64 encoded.</body></html>"),
            std::string::npos)
      << page;
}

// The quota limit is inclusive. 20971520 bytes, which is 20 × 1024 × 1024, is granted and one byte
// more is refused. Zero is granted, and the handler returns true each time.
TEST_F(BrowserTest, RequestAnswersForQuotaTabsAndProtocols) {
  const struct {
    int64_t size;
    bool granted;
  } quotas[] = {{0, true}, {20971520, true}, {20971521, false}};
  for (const auto& q : quotas) {
    CefRefPtr<Decision> decision = new Decision();
    EXPECT_TRUE(handler_->OnQuotaRequest(nullptr, "http://tests/", q.size, decision));
    EXPECT_EQ(decision->answers, std::vector<bool>{q.granted});
  }
  // New foreground and new background tabs get true; the current tab and popups get false.
  EXPECT_TRUE(
      handler_->OnOpenURLFromTab(nullptr, nullptr, "http://a/", WOD_NEW_FOREGROUND_TAB, true));
  EXPECT_TRUE(
      handler_->OnOpenURLFromTab(nullptr, nullptr, "http://a/", WOD_NEW_BACKGROUND_TAB, true));
  EXPECT_FALSE(handler_->OnOpenURLFromTab(nullptr, nullptr, "http://a/", WOD_CURRENT_TAB, true));
  EXPECT_FALSE(handler_->OnOpenURLFromTab(nullptr, nullptr, "http://a/", WOD_NEW_POPUP, true));

  // Reset before each call, so a true left over from the first call cannot satisfy the second
  // check.
  bool allow = false;
  // One external scheme is let through and the other is left unallowed.
  handler_->OnProtocolExecution(nullptr, "spotify:track:1", allow);
  EXPECT_TRUE(allow);
  allow = false;
  handler_->OnProtocolExecution(nullptr, "steam://run", allow);
  EXPECT_FALSE(allow);
}

// Serves any URL of its host with a small page, so the portal loads offline.
class PortalFactory : public CefSchemeHandlerFactory {
 public:
  // Each call gives a new stream handler over the same bytes. Dropping one from sizeof leaves the
  // terminating null out of the served page.
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    // Static, so the data outlives this call while the stream is read.
    static char page[] = "<html>portal</html>";
    return new CefStreamResourceHandler("text/html",
                                        CefStreamReader::CreateForData(page, sizeof(page) - 1));
  }
  IMPLEMENT_REFCOUNTING(PortalFactory);
};

TEST_F(BrowserTest, CrashedRendererReloadsThePortalUnlessAlreadyThere) {
  const std::string main_url = context_->GetMainURL();
  ASSERT_EQ(main_url.compare(0, 7, "http://"), 0);
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("http", main_url.substr(7), new PortalFactory()));
  CreatePage();
  CefRefPtr<CefBrowser> browser = handler_->GetBrowser();

  // The page is elsewhere: the portal is loaded.
  delegate_.addresses.clear();
  // Taken before the crash, so the wait below needs a load that happens after it.
  const int loads = delegate_.load_ends;
  // The page is still at CreatePage's address, which is not under the portal, so the crash must
  // load the portal.
  handler_->OnRenderProcessTerminated(browser, TS_PROCESS_CRASHED);
  ASSERT_TRUE(PumpUntil([&] { return delegate_.load_ends > loads; }));
  ASSERT_FALSE(delegate_.addresses.empty());
  EXPECT_EQ(delegate_.addresses.back().compare(0, main_url.size(), main_url), 0);

  // Already under the portal: nothing more is loaded.
  delegate_.addresses.clear();
  // The frame now shows the portal, so a second crash must load nothing; 300 ms of pumping gives a
  // wrong load time to appear.
  handler_->OnRenderProcessTerminated(browser, TS_PROCESS_CRASHED);
  PumpUntil([] { return false; }, 300);
  EXPECT_TRUE(delegate_.addresses.empty());
}

// Keeps the developer tools' browser it is told of, as the handler tracks it.
class ToolsKeepingHandler : public browser::BrowserHandler {
 public:
  // The page is windowless, so the only windowed browser here is the developer tools. The base
  // handler still runs, so the count and tracking go on as usual.
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
    if (!b->GetHost()->IsWindowRenderingDisabled()) tools = b;
    BrowserHandler::OnAfterCreated(b);
  }
  CefRefPtr<CefBrowser> tools;
};

// The tools are not the control's page: a renderer's end told about them
// loads nothing there, while the page still gets the portal.
TEST_F(BrowserTest, CrashedRendererLoadsNothingIntoTheTools) {
  const std::string main_url = context_->GetMainURL();
  ASSERT_EQ(main_url.compare(0, 7, "http://"), 0);
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory("http", main_url.substr(7), new PortalFactory()));
  CefRefPtr<ToolsKeepingHandler> handler = new ToolsKeepingHandler();
  handler_ = handler;
  CreatePage();
  handler_->ShowDevTools();
  // Waits until the tools exist and the handler counts two browsers.
  ASSERT_TRUE(PumpUntil([&] { return handler->tools != nullptr && Count() == 2; }));
  CefRefPtr<CefBrowser> tools = handler->tools;
  const std::string shown = tools->GetMainFrame()->GetURL().ToString();

  const int loads = delegate_.load_ends;
  // The tools' crash is reported first and the page's second.
  handler_->OnRenderProcessTerminated(tools, TS_PROCESS_CRASHED);
  handler_->OnRenderProcessTerminated(handler_->GetBrowser(), TS_PROCESS_CRASHED);
  // Loads are handled in the order asked: the page's comes after any of the tools'.
  ASSERT_TRUE(PumpUntil([&] { return delegate_.load_ends > loads; }));
  // The last recorded load is the portal, for the page.
  EXPECT_EQ(delegate_.addresses.back().compare(0, main_url.size(), main_url), 0);
  // The tools' address is left as it was before the crash.
  EXPECT_EQ(tools->GetMainFrame()->GetURL().ToString(), shown);
}

}  // namespace
