// The client handler's answers to a crashed renderer and the error pages it
// builds, read from the loads it asks of a frame.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "browser_handler.h"
#include "cef_parser.h"
#include "internal/cef_renderer_browser_base.h"
#include "main_context_impl.h"
#include "test/cef_test_hooks.h"

namespace {

// A main frame showing |url| that records the addresses it is asked to load.
class RecordingFrame : public CefRendererFrameBase {
 public:
  // Loading only records the address; the shown URL never changes.
  explicit RecordingFrame(std::string shown) : url(std::move(shown)) {}
  void LoadURL(const CefString& address) override { loads.push_back(address.ToString()); }
  int64_t GetIdentifier() override { return 1; }
  CefString GetURL() override { return url; }
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }

  std::string url;
  std::vector<std::string> loads;
  IMPLEMENT_REFCOUNTING(RecordingFrame);
};

class OneFrameBrowser : public CefRendererBrowserBase {
 public:
  explicit OneFrameBrowser(CefRefPtr<CefFrame> frame) : frame_(frame) {}
  int GetIdentifier() override { return 1; }
  // Matches any browser with identifier 1, not just this object.
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == 1; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return true; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return frame_; }
  // Every frame lookup returns the same single frame.
  CefRefPtr<CefFrame> GetFrame(const CefString&) override { return frame_; }
  size_t GetFrameCount() override { return 1; }
  void GetFrameNames(std::vector<CefString>& names) override { names.assign(1, CefString()); }
  bool SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override { return false; }

 private:
  CefRefPtr<CefFrame> frame_;
  IMPLEMENT_REFCOUNTING(OneFrameBrowser);
};

// The program's context with a portal address of the test's choosing.
class PortalContext : public browser::MainContextImpl {
 public:
  // The portal address is set by the test and replaces the program's own through the GetMainURL
  // override.
  explicit PortalContext(std::string main_url) : main_url_(std::move(main_url)) {}
  std::string GetMainURL() override { return main_url_; }

 private:
  std::string main_url_;
};

TEST(RendererTerminated, ThePortalIsLoadedUnlessTheFrameIsAlreadyUnderIt) {
  const std::string portal = "http://portal.quorvale.localhost";
  const struct {
    const char* what;
    std::string main_url;
    std::string frame_url;
    std::vector<std::string> loads;
  } cases[] = {
      {"elsewhere", portal, "http://elsewhere.example/", {portal}},
      {"under the portal", portal, portal + "/index.html", {}},
      {"under it in other letters", portal, "HTTP://Portal.Quorvale.LOCALHOST/x", {}},
      {"a portal address in capitals", "HTTP://PORTAL.example", "http://portal.example/a", {}},
      {"capitals loaded as given",
       "HTTP://PORTAL.example",
       "http://other/",
       {"HTTP://PORTAL.example"}},
      {"the portal's prefix only", portal + "/deep", portal + "/", {portal + "/deep"}},
      {"frame without an address", portal, "", {}},
      {"no portal address", "", "http://elsewhere.example/", {}},
      {"the crash page", "chrome://crash", "http://elsewhere.example/", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A context for each case, alive during the handler call, supplies that case's portal.
    PortalContext context(c.main_url);
    CefRefPtr<browser::BrowserHandler> handler = new browser::BrowserHandler();
    CefRefPtr<RecordingFrame> frame = new RecordingFrame(c.frame_url);
    handler->OnRenderProcessTerminated(new OneFrameBrowser(frame.get()), TS_PROCESS_CRASHED);
    EXPECT_EQ(frame->loads, c.loads);
  }
}

// The page inside a "data:text/html;base64," address.
std::string PageOf(const std::string& address) {
  const std::string prefix = "data:text/html;base64,";
  if (address.compare(0, prefix.size(), prefix) != 0) return "(not a data page) " + address;
  std::string base64 = CefURIDecode(address.substr(prefix.size()), false, UU_NORMAL).ToString();
  CefRefPtr<CefBinaryValue> bytes = CefBase64Decode(base64);
  if (!bytes) return "(no base64) " + address;
  std::string page(bytes->GetSize(), '\0');
  // Copies the decoded bytes into the string, which was sized to hold them.
  bytes->GetData(&page[0], page.size(), 0);
  return page;
}

// The URL's "&" shows as &amp; in both the href and the link text. Empty extra text adds nothing;
// otherwise a "<br/>" comes first and then the text, with markup kept.
TEST(ErrorPage, OtherTextFollowsTheErrorOnALineOfItsOwnOnlyWhenThereIsSome) {
  const std::string head =
      "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\">"
      "<h3>Page failed to load.</h3>URL: <a href=\"http://x.example/a?b=1&amp;c\">"
      "http://x.example/a?b=1&amp;c</a><br/>Error: ERR_NAME_NOT_RESOLVED (-105)";
  const struct {
    const char* other;
    std::string page;
  } cases[] = {
      {"", head + "</body></html>"},
      {"<i>more</i>", head + "<br/><i>more</i></body></html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.other);
    CefRefPtr<RecordingFrame> frame = new RecordingFrame("http://x.example/");
    browser::LoadErrorPage(frame.get(), "http://x.example/a?b=1&c", ERR_NAME_NOT_RESOLVED, c.other);
    ASSERT_EQ(frame->loads.size(), 1u);
    EXPECT_EQ(PageOf(frame->loads[0]), c.page);
  }
}

// Only the six given fields are set; the rest stay at CefTime's defaults.
CefTime Time(int year, int month, int day, int hour, int minute, int second) {
  CefTime t;
  t.year = year, t.month = month, t.day_of_month = day;
  t.hour = hour, t.minute = minute, t.second = second;
  return t;
}

// Months are written as English names and time fields as two digits, with each time on its own
// table row.
TEST(CertificatePage, EachValidityTimeInItsOwnRow) {
  cef_test::TestCertificate cert;
  cert.subject = "quorvale.example";
  cert.valid_start = Time(2017, 3, 5, 9, 4, 3);
  cert.valid_expiry = Time(2019, 11, 30, 23, 59, 58);
  const std::string page = browser::CertificatePage(cef_test::MakeSslInfo(cert));
  EXPECT_NE(page.find("<tr><td>Valid Start</td><td>March 5, 2017 09:04:03</td></tr>"
                      "<tr><td>Valid Expiry</td><td>November 30, 2019 23:59:58</td></tr>"),
            std::string::npos)
      << page;
}

}  // namespace
