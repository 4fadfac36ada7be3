// The pieces of the real page engine that need no engine: the addresses that
// carry the program's own schemes and the frame decoder (its JSON reader is
// tested with the runtime, tests/cef).
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/scoped_handle.h"
#include "cef_parser.h"
#include "src/chromium_engine.h"
#include "src/devtools_client.h"
#include "src/url_parts.h"
#include "test_util.h"

namespace {

// Each host travels whole and comes back as it was (in lower case): an IP
// literal, a host "_" beside the empty one, and bytes an engine host name
// can't hold.
TEST(EngineAddresses, OwnSchemesTravelOnAnInvalidHost) {
  const struct {
    const char* program;
    const char* engine;
    const char* back;  // null: the program's address
  } kCases[] = {
      {"live://pubg/index.html?x=1#top", "http://pubg.live.scheme.invalid/index.html?x=1#top"},
      {"live://pubg", "http://pubg.live.scheme.invalid/", "live://pubg/"},
      {"LIVE://Host:81/a", "http://host.live.scheme.invalid:81/a", "live://host:81/a"},
      {"live:///img.png", "http://_.live.scheme.invalid/img.png"},
      {"live://pubg?q", "http://pubg.live.scheme.invalid/?q", "live://pubg/?q"},
      {"live://me@pubg:81/a", "http://me@pubg.live.scheme.invalid:81/a"},
      {"live://[::1]:8080/x", "http://_5b_3a_3a1_5d.live.scheme.invalid:8080/x"},
      {"live://me@[2001:db8::1]/a?b#c",
       "http://me@_5b2001_3adb8_3a_3a1_5d.live.scheme.invalid/a?b#c"},
      {"live://[::ffff:1.2.3.4]/", "http://_5b_3a_3affff_3a1.2.3.4_5d.live.scheme.invalid/"},
      {"live://_/a", "http://_5f.live.scheme.invalid/a"},
      {"live://a_b/", "http://a_5fb.live.scheme.invalid/"},
      {"live://pub.g/", "http://pub.g.live.scheme.invalid/"},
      {"live://a..b./", "http://a_2e_2eb_2e.live.scheme.invalid/"},
      {"live://caf\xC3\xA9%41/", "http://caf_c3_a9_2541.live.scheme.invalid/"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(cef_internal::ToEngineUrl(c.program), c.engine);
    EXPECT_EQ(cef_internal::FromEngineUrl(c.engine), c.back ? c.back : c.program);
  }
  // Neither the program's nor carrier hosts it never makes.
  const char* const kUnchanged[] = {"http://example.invalid/",
                                    "https://a.b/",
                                    "data:text/html,x",
                                    "about:blank",
                                    "chrome://crash",
                                    "http://[::1]:8080/x",
                                    "http://a_zz.live.scheme.invalid/",
                                    "http://a_5.live.scheme.invalid/",
                                    "http://a_b.live.scheme.invalid/",
                                    "http://A.live.scheme.invalid/",
                                    "http://x.1live.scheme.invalid/",
                                    "http://x..scheme.invalid/",
                                    "http://.live.scheme.invalid/",
                                    "http://[::1].live.scheme.invalid/"};
  for (const char* url : kUnchanged) {
    SCOPED_TRACE(url);
    EXPECT_EQ(cef_internal::ToEngineUrl(url), url);
    EXPECT_EQ(cef_internal::FromEngineUrl(url), url);
  }
}

TEST(EngineAddresses, WindowsFileAddressesTravelAsUnixPaths) {
  const std::string url = "file:///C:/windows/a%20b.html?q#f";
  std::string engine = cef_internal::ToEngineUrl(url);
  std::string unix_file = cef_internal::UnixPath(L"C:\\windows\\a b.html");
  ASSERT_FALSE(unix_file.empty());
  unix_file.replace(unix_file.find(' '), 1, "%20");
  EXPECT_EQ(engine, "file://" + unix_file + "?q#f");
  EXPECT_EQ(cef_internal::FromEngineUrl(engine), url) << "and back as the program wrote it";
}

TEST(EngineAddresses, ReferencesInServedTextsAreRewritten) {
  EXPECT_EQ(cef_internal::RewriteSchemeReferences(
                "<img src=\"live://pubg/logo.png\"><a href='https://x.y/'>"
                "<script>var u='live://pubg/api';</script>"),
            "<img src=\"http://pubg.live.scheme.invalid/logo.png\"><a href='https://x.y/'>"
            "<script>var u='http://pubg.live.scheme.invalid/api';</script>");
  EXPECT_EQ(cef_internal::RewriteSchemeReferences("no addresses :// here"),
            "no addresses :// here");
  EXPECT_EQ(cef_internal::RewriteSchemeReferences("<pre>GET live://pubg/</pre>"),
            "<pre>GET live://pubg/</pre>")
      << "an address in the text is what the page shows";
  EXPECT_EQ(cef_internal::RewriteSchemeReferences("a{background:url(live://pubg/b.png)}"),
            "a{background:url(http://pubg.live.scheme.invalid/b.png)}");
  // The whole authority: user, IP literal, a host "_".
  const struct {
    const char* text;
    const char* rewritten;
  } kCases[] = {
      {"<img src='live://[::1]:8080/a.png'>",
       "<img src='http://_5b_3a_3a1_5d.live.scheme.invalid:8080/a.png'>"},
      {"<a href=\"live://me@pubg/x\">", "<a href=\"http://me@pubg.live.scheme.invalid/x\">"},
      {"url(live://_/b.png)", "url(http://_5f.live.scheme.invalid/b.png)"},
      {"'live://[::1]'", "'http://_5b_3a_3a1_5d.live.scheme.invalid'"},
      {"'http://[::1]:80/'", "'http://[::1]:80/'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cef_internal::RewriteSchemeReferences(c.text), c.rewritten);
  }
}

// Whether |url| travels on a carrier host, whose name then holds only what
// an engine host name may: lower-case letters, digits, '-', '_' and '.' (and
// '+' of a scheme).
bool CarrierOnlyHostChars(const std::string& url, bool* carried) {
  cef_internal::UrlParts parts;
  const std::string suffix = ".scheme.invalid";
  *carried = url.compare(0, 7, "http://") == 0 && cef_internal::SplitUrl(url, &parts) &&
             parts.host.size() > suffix.size() &&
             parts.host.compare(parts.host.size() - suffix.size(), suffix.size(), suffix) == 0;
  return parts.host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.+") ==
         std::string::npos;
}

// Addresses the program can give (scheme and host in lower case, a path
// after the authority) come back from the engine as they were, and a
// served text that holds one in quotes holds its engine address instead.
TEST(EngineAddresses, PropertyOwnAddressesComeBackAsTheyWere) {
  const std::string schemes[] = {"live", "qvsrc", "x-y", "a1+b"};
  const std::string users[] = {"", "", "me", "me:pw", "a@b"};
  const std::string names[] = {"pubg", "_", "__",  "_5f", "a",        "b-c", ".",
                               "..",   "1", "%41", "~",   "\xC3\xA4", "_x"};
  const std::string literals[] = {"[::1]", "[2001:db8::1]", "[::ffff:1.2.3.4]", "[v1.x]"};
  const std::string ports[] = {"", "", ":8080", ":"};
  const std::string paths[] = {"a", "/",      ".", "%20", "?", "#", "=",
                               "&", "x.html", "[", "]",   "@", "_"};
  std::mt19937 rng(20261214);
  for (int round = 0; round < 20000; ++round) {
    std::string host;
    if (rng() % 4 == 0) {
      host = literals[rng() % 4];
    } else {
      for (int n = rng() % 4; n > 0; --n) host += names[rng() % (sizeof names / sizeof names[0])];
    }
    std::string user = users[rng() % 5];
    std::string path = "/";
    for (int n = rng() % 6; n > 0; --n) path += paths[rng() % (sizeof paths / sizeof paths[0])];
    const std::string url = schemes[rng() % 4] + "://" + (user.empty() ? "" : user + "@") + host +
                            ports[rng() % 4] + path;
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << url);
    const std::string engine = cef_internal::ToEngineUrl(url);
    bool carried = false;
    EXPECT_TRUE(CarrierOnlyHostChars(engine, &carried)) << engine;
    EXPECT_TRUE(carried) << engine;
    EXPECT_EQ(cef_internal::FromEngineUrl(engine), url) << engine;
    EXPECT_EQ(cef_internal::RewriteSchemeReferences("'" + url + "'"), "'" + engine + "'");
  }
}

// Mutated texts and addresses: nothing crashes or hangs, an engine address
// the program's address maps to maps the same after a round trip, and
// rewriting a served text twice changes nothing more than once.
TEST(EngineAddresses, PropertyMutatedAddresses) {
  const std::string atoms[] = {"live",
                               "http",
                               "://",
                               "[",
                               "]",
                               ":",
                               "@",
                               "_",
                               ".",
                               "/",
                               "?",
                               "#",
                               "%",
                               ".scheme.invalid",
                               ".live.scheme.invalid",
                               "_5b",
                               "_x",
                               "'",
                               "\"",
                               "=",
                               "(",
                               "file:///",
                               "C:",
                               "a",
                               "1",
                               "-",
                               "+",
                               " ",
                               "\xC3",
                               std::string(1, '\0'),
                               "A"};
  const size_t kAtoms = sizeof atoms / sizeof atoms[0];
  std::mt19937 rng(1214);
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    for (int n = rng() % 12; n > 0; --n) text += atoms[rng() % kAtoms];
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << text);
    const std::string engine = cef_internal::ToEngineUrl(text);
    bool carried = false;
    const bool clean = CarrierOnlyHostChars(engine, &carried);
    if (engine != text && carried) {
      EXPECT_TRUE(clean) << engine;
      EXPECT_EQ(cef_internal::ToEngineUrl(cef_internal::FromEngineUrl(engine)), engine);
    }
    cef_internal::FromEngineUrl(text);
    const std::string rewritten = cef_internal::RewriteSchemeReferences(text);
    if (text.find("://") == std::string::npos) EXPECT_EQ(rewritten, text);
    EXPECT_EQ(cef_internal::RewriteSchemeReferences(rewritten), rewritten);
  }
}

// Screencast images as the engine sends them (base64 PNG): 2 x 2 of one
// colour, with that colour as decoded (BGRA).
struct Image {
  const char* base64;
  uint32_t bgra;
};
const Image kRed = {
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR42mP4z8DwH4QZYAwAR8oH+Rq28akAAAAASUVO"
    "RK5CYII=",
    0xFFFF0000u};
const Image kGreen = {
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAADklEQVR42mNg+A+FMAYAQ84H+erKrJkAAAAASUVORK5C"
    "YII=",
    0xFF00FF00u};
const Image kBlue = {
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEElEQVR42mNgYPj/H4KhDAA/0gf5XBPgQgAAAABJRU5E"
    "rkJggg==",
    0xFF0000FFu};

// The bytes of a base64 image.
std::string Png(const char* base64) {
  CefRefPtr<CefBinaryValue> png = CefBase64Decode(base64);
  std::string bytes(png ? png->GetSize() : 0, '\0');
  if (!bytes.empty()) png->GetData(&bytes[0], bytes.size(), 0);
  return bytes;
}

using cef_internal::Frame;
using cef_internal::FrameDecoder;
using cef_internal::FrameSize;

// The frames a decoder delivered, in order, with the page each was for.
class Delivered {
 public:
  FrameDecoder::Done For(const std::string& page) {
    return [this, page](std::shared_ptr<const Frame> frame) {
      std::lock_guard<std::mutex> l(m_);
      got_.push_back({page, frame});
      cv_.notify_all();
    };
  }
  // Waits until |page| has had a frame; all frames so far.
  std::vector<std::pair<std::string, std::shared_ptr<const Frame>>> Until(const std::string& page) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&]() {
      for (const auto& g : got_)
        if (g.first == page) return true;
      return false;
    });
    return got_;
  }
  // Waits for the nth frame (from 0) and gives it.
  std::shared_ptr<const Frame> Nth(size_t n) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&]() { return got_.size() > n; });
    return got_[n].second;
  }
  // The colours each of |page|'s frames showed, in order.
  std::vector<uint32_t> Colours(const std::string& page) {
    std::lock_guard<std::mutex> l(m_);
    std::vector<uint32_t> colours;
    for (const auto& g : got_)
      if (g.first == page) colours.push_back(g.second->pixels.empty() ? 0 : g.second->pixels[0]);
    return colours;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::shared_ptr<const Frame>>> got_;
};

// The engine sends a page's frames only when it changes, so a still page's
// last frame must be drawn however busy another page is.
TEST(FrameDecoder, EachPagesNewestImageIsDecodedWhateverOtherPagesSend) {
  FrameDecoder decoder;
  Delivered delivered;
  // The decoder's thread waits in a first frame's callback while images arrive.
  std::promise<void> entered, release;
  std::shared_future<void> go = release.get_future().share();
  decoder.Add("busy", kRed.base64, FrameSize(), nullptr, [&](std::shared_ptr<const Frame>) {
    entered.set_value();
    go.wait();
  });
  entered.get_future().wait();
  decoder.Add("still", kBlue.base64, FrameSize(), nullptr, delivered.For("still"));
  for (const Image* image : {&kRed, &kBlue, &kRed, &kGreen})
    decoder.Add("busy", image->base64, FrameSize(), nullptr, delivered.For("busy"));
  release.set_value();
  // Images are decoded in the order they came: this one is last.
  decoder.Add("last", kRed.base64, FrameSize(), nullptr, delivered.For("last"));
  delivered.Until("last");
  EXPECT_EQ(delivered.Colours("still"), std::vector<uint32_t>{kBlue.bgra});
  EXPECT_EQ(delivered.Colours("busy"), (std::vector<uint32_t>{kRed.bgra, kGreen.bgra}))
      << "a page's images wait two deep, the older ones giving way";
}

// A blinking caret brings the same two images again and again.
TEST(FrameDecoder, AnImageThatComesBackIsNotDecodedAgain) {
  FrameDecoder decoder;
  Delivered delivered;
  std::vector<std::shared_ptr<const Frame>> frames;
  // One image at a time, each taken before the next comes.
  auto show = [&](const std::string& page, const Image& image, FrameSize want = FrameSize()) {
    decoder.Add(page, image.base64, want, nullptr, delivered.For(page));
    frames.push_back(delivered.Nth(frames.size()));
  };
  show("caret", kGreen);
  show("caret", kBlue);
  show("caret", kGreen);
  show("caret", kBlue);
  show("other", kGreen);
  FrameSize twice;
  twice.width = 4;
  twice.height = 4;
  twice.scale = 2.0f;
  show("caret", kGreen, twice);
  decoder.Forget("caret");
  show("caret", kBlue);
  ASSERT_EQ(frames.size(), 7u);
  EXPECT_EQ(delivered.Colours("caret"),
            (std::vector<uint32_t>{kGreen.bgra, kBlue.bgra, kGreen.bgra, kBlue.bgra, kGreen.bgra,
                                   kBlue.bgra}));
  EXPECT_EQ(frames[2], frames[0]) << "the caret's images are kept decoded";
  EXPECT_EQ(frames[3], frames[1]);
  EXPECT_NE(frames[4], frames[0]) << "another page's image is its own";
  EXPECT_EQ(frames[5]->width, 4) << "another size is decoded anew";
  EXPECT_NE(frames[6], frames[1]) << "a forgotten page keeps nothing";
}

// A decoder whose thread waits in its first decode until released.
struct HeldDecoder {
  HeldDecoder()
      : go(release.get_future().share()),
        decoder([this](IWICImagingFactory* factory, const std::string& bytes,
                       const FrameSize& want, Frame* out) {
          if (decodes.fetch_add(1) == 0) {
            entered.set_value();
            go.wait();
          }
          return cef_internal::DecodeFrame(factory, bytes, want, out);
        }) {}
  void WaitForTheFirst() { entered.get_future().wait(); }
  void Release() { release.set_value(); }

  std::promise<void> entered, release;
  std::shared_future<void> go;
  std::atomic<int> decodes{0};
  FrameDecoder decoder;  // last: its thread uses the rest
};

// A page removed while its image is being decoded keeps nothing of it: the
// frame is neither handed over nor kept, so the same image is decoded anew.
TEST(FrameDecoder, APageForgottenWhileItsImageIsDecodedKeepsNothingOfIt) {
  HeldDecoder held;
  FrameDecoder& decoder = held.decoder;
  Delivered delivered;
  decoder.Add("page", kGreen.base64, FrameSize(), nullptr, delivered.For("forgotten"));
  held.WaitForTheFirst();
  decoder.Forget("page");
  held.Release();
  // Images are decoded in the order they came: the first is through.
  decoder.Add("page", kGreen.base64, FrameSize(), nullptr, delivered.For("again"));
  delivered.Until("again");
  EXPECT_EQ(held.decodes.load(), 2) << "the forgotten page's frame was kept";
  EXPECT_TRUE(delivered.Colours("forgotten").empty()) << "a frame came after Forget";
  EXPECT_EQ(delivered.Colours("again"), std::vector<uint32_t>{kGreen.bgra});
}

// The engine is answered for an image only as the decoder takes it, or as
// it gives way to a newer one of its page: an engine that waits for its
// answers sends no faster than images are taken, and every image taken is
// answered once.
TEST(FrameDecoder, AnImageIsAnsweredOnceAsItIsTakenOrGivesWay) {
  HeldDecoder held;
  FrameDecoder& decoder = held.decoder;
  std::mutex m;
  std::vector<std::string> answered;
  auto answer = [&](const std::string& name) -> FrameDecoder::Taken {
    return [&, name]() {
      std::lock_guard<std::mutex> l(m);
      answered.push_back(name);
    };
  };
  auto answers = [&]() {
    std::lock_guard<std::mutex> l(m);
    return answered;
  };
  Delivered delivered;
  decoder.Add("page", kRed.base64, FrameSize(), answer("1"), delivered.For("page"));
  held.WaitForTheFirst();
  EXPECT_EQ(answers(), std::vector<std::string>{"1"}) << "taken, then decoded";
  decoder.Add("page", kBlue.base64, FrameSize(), answer("2"), delivered.For("page"));
  decoder.Add("page", kGreen.base64, FrameSize(), answer("3"), delivered.For("page"));
  decoder.Add("page", kBlue.base64, FrameSize(), answer("4"), delivered.For("page"));
  EXPECT_EQ(answers(), (std::vector<std::string>{"1", "2"}))
      << "images waiting are not answered; the one that gave way is";
  held.Release();
  decoder.Add("last", kRed.base64, FrameSize(), answer("last"), delivered.For("last"));
  delivered.Until("last");
  EXPECT_EQ(answers(), (std::vector<std::string>{"1", "2", "3", "4", "last"}));
  EXPECT_EQ(delivered.Colours("page"), (std::vector<uint32_t>{kRed.bgra, kGreen.bgra, kBlue.bgra}));
}

// However long the UI thread is away, a page's decoded frames wait one deep:
// a newer one takes the older one's place (which is let go), and the UI
// thread is asked to take it once.
TEST(LatestFrames, APagesNewestFrameWaitsAloneUntilTaken) {
  cef_internal::LatestFrames latest;
  std::weak_ptr<const Frame> first;
  int asked = 0;
  for (int i = 0; i < 1000; ++i) {
    auto frame = std::make_shared<Frame>();
    frame->width = i;
    if (i == 0) first = frame;
    asked += latest.Put("page", frame);
  }
  asked += latest.Put("other", std::make_shared<Frame>());
  EXPECT_EQ(asked, 2) << "once per page";
  EXPECT_TRUE(first.expired()) << "an older frame is let go";
  std::shared_ptr<const Frame> got = latest.Take("page");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->width, 999);
  EXPECT_EQ(latest.Take("page"), nullptr);
  EXPECT_TRUE(latest.Put("page", std::make_shared<Frame>())) << "asked again once taken";
  EXPECT_NE(latest.Take("other"), nullptr);
}

// A decoder thread's COM and imaging factory end with it.
TEST(FrameDecoder, TheDecodingThreadEndsWithCOMAsItFoundIt) {
  std::thread([]() {
    {
      const base::ScopedImagingFactory imaging(COINIT_MULTITHREADED);
      ASSERT_NE(imaging.get(), nullptr);
      Frame frame;
      ASSERT_TRUE(cef_internal::DecodeFrame(imaging.get(), Png(kBlue.base64), FrameSize(), &frame));
      EXPECT_EQ(frame.pixels, std::vector<uint32_t>(4, kBlue.bgra));
    }
    // COM still started for the decoder would refuse another model.
    const base::ScopedComInitializer com(COINIT_APARTMENTTHREADED);
    EXPECT_EQ(com.result(), S_OK);
  }).join();
}

// Screencast images cut, spliced and flipped: decoding never crashes or
// hangs, and a decoded frame holds exactly its pixels.
TEST(FrameDecoder, MutatedImagesProperty) {
  const char* const kSeeds[] = {
      kRed.base64, kBlue.base64,
      "iVBORw0KGgoAAAANSUhEUgAAABAAAAAICAYAAADwdn+XAAAAqUlEQVR42hXMwYBFIQAAwIewCCGEEEIIIYQQQgghhBBC"
      "CCFk8Hc6zHW+72u/PwKRRKZQaXQGk8XmcPm+ICAQSWQKlUZnMFlsDje8IAkIRBKZQqXRGUwWm8NNLygCApFEplBpdAaT"
      "xeZwywuagEAkkSlUGp3BZLE53PaCISAQSWQKlUZnMFlsDne8YAkIRBKZQqXRGUwWm8NdLzgCApFEplBpdAaTxeZw+Qf7"
      "mTOQUZeQYQAAAABJRU5ErkJggg=="};
  std::vector<std::string> seeds;
  for (const char* seed : kSeeds) seeds.push_back(Png(seed));
  std::thread([&]() {
    const base::ScopedImagingFactory imaging(COINIT_MULTITHREADED);
    ASSERT_NE(imaging.get(), nullptr);
    std::mt19937 rng(20261213);
    DWORD start = GetTickCount();
    int decoded = 0;
    for (int round = 0; round < 20000 && GetTickCount() - start < 3000; ++round) {
      std::string bytes = seeds[rng() % seeds.size()];
      int edits = 1 + rng() % 4;
      for (int e = 0; e < edits; ++e) {
        size_t at = rng() % (bytes.size() + 1);
        switch (rng() % 4) {
          case 0:
            bytes.erase(at > 0 ? at - 1 : 0, 1 + rng() % 8);
            break;
          case 1:
            bytes.insert(at, std::string(1 + rng() % 8, static_cast<char>(rng())));
            break;
          case 2:
            if (!bytes.empty()) bytes[rng() % bytes.size()] ^= static_cast<char>(1 << (rng() % 8));
            break;
          default:  // a size field: the header's width or height
            if (bytes.size() > 24) bytes[16 + rng() % 8] = static_cast<char>(rng());
            break;
        }
      }
      const std::string given = bytes;
      FrameSize want;
      if (rng() % 2) {
        want.width = 1 + rng() % 40;
        want.height = 1 + rng() % 20;
        want.scale = 1.0f + (rng() % 3) * 0.5f;
      }
      Frame frame;
      bool ok = cef_internal::DecodeFrame(imaging.get(), bytes, want, &frame);
      ASSERT_EQ(bytes, given) << "the image is only read";
      if (!ok) continue;
      ++decoded;
      ASSERT_GT(frame.width, 0);
      ASSERT_GT(frame.height, 0);
      ASSERT_EQ(frame.pixels.size(), static_cast<size_t>(frame.width) * frame.height);
    }
    EXPECT_GT(decoded, 0) << "some mutations still decode";
  }).join();
}

// The program's own Linux process, as the engine's bridge watches it: under
// Wine on Linux it is this program's process, not the wineserver's (which
// opens the files a program reads, /proc/self among them).
TEST(EngineOwner, TheProgramsOwnLinuxProcessIsFound) {
  const unsigned long pid = cef_internal::LinuxProcessId();
  ASSERT_NE(pid, 0u);
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string cmdline = testutil::ReadBytes(cef_internal::DosPath(proc + "/cmdline"));
  EXPECT_NE(cmdline.find("cef_chromium_test.exe"), std::string::npos) << cmdline;
  const std::string stat = testutil::ReadBytes(cef_internal::DosPath(proc + "/stat"));
  EXPECT_EQ(stat.find("wineserver"), std::string::npos) << stat;
  unsigned long long start = 0;
  ASSERT_TRUE(cef_internal::LinuxProcessStart(pid, &start));
  EXPECT_GT(start, 0u);
  EXPECT_EQ(cef_internal::LinuxProcessId(), pid);
}

// A start time is read only from the named process's own entry.
TEST(EngineOwner, TheStartTimeComesFromTheProcesssOwnEntry) {
  const std::string tail = " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 4242 19 20\n";
  struct Case {
    const char* what;
    std::string stat;
    unsigned long pid;
    bool ok;
  };
  const Case cases[] = {
      {"a plain entry", "77 (perl) S" + tail, 77, true},
      {"a name with spaces and brackets", "77 (a) b (c) d) R" + tail, 77, true},
      {"an empty name", "77 () S" + tail, 77, true},
      {"another process's entry", "78 (perl) S" + tail, 77, false},
      {"a process whose id starts alike", "770 (perl) S" + tail, 77, false},
      {"an ended process", "77 (perl) Z" + tail, 77, false},
      {"a dead process", "77 (perl) X" + tail, 77, false},
      {"too few fields", "77 (perl) S 1 2 3", 77, false},
      {"no name", "77 perl S" + tail, 77, false},
      {"a start that is no number",
       "77 (perl) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 42x2 19", 77, false},
      {"a start beyond 64 bits",
       "77 (perl) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 "
       "18446744073709551616 19",
       77, false},
      {"a doubled space", "77 (perl) S  1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 4242", 77,
       false},
      {"nothing", "", 77, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned long long start = 1;
    EXPECT_EQ(cef_internal::ParseProcessStart(c.stat, c.pid, &start), c.ok);
    EXPECT_EQ(start, c.ok ? 4242u : 1u);
  }
  unsigned long long start = 0;
  EXPECT_TRUE(cef_internal::ParseProcessStart(
      "9 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 18446744073709551615", 9, &start));
  EXPECT_EQ(start, 18446744073709551615ull);
}

// Process entries cut, spliced and flipped: reading never crashes or hangs,
// and a start it finds is the 20th field after the name of the entry of the
// process asked for.
TEST(EngineOwner, MutatedProcessEntriesProperty) {
  const std::string seeds[] = {
      "15004 (pid.exe) R 14970 14970 24944 0 -1 4194304 903 150 0 0 0 1 0 0 20 0 1 0 127044 "
      "2701221888 1711 18446744073709551615 2097156096 2097157532 4287971728 0 0 0 0 4096 1790 "
      "0 0 0 17 2 0 0 0 0 0\n",
      "15004 (a) (b) c) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 99 20\n"};
  std::mt19937 rng(20261214);
  DWORD begin = GetTickCount();
  int found = 0;
  for (int round = 0; round < 2000000 && GetTickCount() - begin < 3000; ++round) {
    std::string text = seeds[rng() % 2];
    const int edits = 1 + rng() % 4;
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % (text.size() + 1);
      switch (rng() % 4) {
        case 0:
          text.erase(at > 0 ? at - 1 : 0, 1 + rng() % 8);
          break;
        case 1:
          text.insert(at, std::string(1 + rng() % 4, " ()Z0123456789\n"[rng() % 15]));
          break;
        case 2:
          if (!text.empty()) text[rng() % text.size()] = static_cast<char>(rng());
          break;
        default:
          text = text.substr(0, at);
          break;
      }
    }
    unsigned long long start = 0;
    const bool ok = cef_internal::ParseProcessStart(text, 15004, &start);
    if (!ok) continue;
    ++found;
    ASSERT_EQ(text.compare(0, 7, "15004 ("), 0) << text;
    // Fields are parted by one space each; the entry's line ends the last.
    size_t at = text.rfind(')') + 1;
    for (int i = 0; i < 19; ++i) {
      ASSERT_EQ(text[at], ' ') << text;
      at = text.find_first_of(" \n", at + 1);
      ASSERT_NE(at, std::string::npos) << text;
    }
    std::string field = text.substr(at + 1, text.find_first_of(" \n", at + 1) - at - 1);
    field.erase(0, std::min(field.find_first_not_of('0'), field.size() - 1));
    ASSERT_EQ(field, std::to_string(start)) << text;
  }
  EXPECT_GT(found, 0) << "some mutations still read";
}

}  // namespace
