// The relay's WebSocket server side: the opening handshake, the client's
// frames read back into messages and control frames, and what it refuses.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "mutate.h"
#include "src/websocket.h"

namespace {

namespace ws = cef_internal::websocket;
using Reader = ws::Reader;

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// A frame as a client sends it: masked with key. first_byte overrides the
// FIN, reserved and opcode bits when not negative; length_form forces the
// 16-bit (2) or 64-bit (8) length.
std::string ClientFrame(int opcode, const std::string& payload, bool fin = true,
                        const std::string& key = "\x12\x34\x56\x78", int first_byte = -1,
                        int length_form = 0) {
  std::string out;
  out += static_cast<char>(first_byte >= 0 ? first_byte : (fin ? 0x80 : 0) | opcode);
  uint64_t n = payload.size();
  const char mask = key.empty() ? 0 : static_cast<char>(0x80);
  if (length_form == 0 && n < 126) {
    out += static_cast<char>(mask | n);
  } else if (length_form == 2 || (length_form == 0 && n <= 0xFFFF)) {
    out += static_cast<char>(mask | 126);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xFF);
  } else {
    out += static_cast<char>(mask | 127);
    for (int i = 7; i >= 0; --i) out += static_cast<char>((n >> (i * 8)) & 0xFF);
  }
  out += key;
  for (size_t i = 0; i < payload.size(); ++i)
    out += key.empty() ? payload[i] : static_cast<char>(payload[i] ^ key[i % 4]);
  return out;
}

// What a reader hands out for bytes, one line per result: "text <payload>",
// "binary <n>", "ping <payload>", "pong", "close <code>", "error <code>".
std::vector<std::string> ReadAll(Reader& reader, const std::string& bytes) {
  reader.Feed(bytes.data(), bytes.size());
  std::vector<std::string> out;
  for (;;) {
    std::string payload;
    ws::Opcode opcode = ws::kText;
    uint16_t code = 0;
    Reader::Result r = reader.Next(&payload, &opcode, &code);
    if (r == Reader::kNeedMore) break;
    if (r == Reader::kMessage)
      out.push_back(opcode == ws::kText ? "text " + payload
                                        : "binary " + std::to_string(payload.size()));
    if (r == Reader::kPingFrame) out.push_back("ping " + payload);
    if (r == Reader::kPongFrame) out.push_back("pong");
    if (r == Reader::kCloseFrame) out.push_back("close " + std::to_string(code));
    if (r == Reader::kError) {
      out.push_back("error " + std::to_string(code));
      break;
    }
  }
  return out;
}

std::vector<std::string> ReadAll(const std::string& bytes) {
  Reader reader;
  return ReadAll(reader, bytes);
}

TEST(WebSocket, Sha1AndTheAcceptValue) {
  EXPECT_EQ(Hex(ws::Sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Hex(ws::Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Hex(ws::Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Hex(ws::Sha1(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  // The example of the protocol's own description.
  EXPECT_EQ(ws::AcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

const char kRequest[] =
    "GET /secret HTTP/1.1\r\nHost: 127.0.0.1:9\r\nConnection: keep-alive, Upgrade\r\n"
    "Upgrade: WebSocket\r\nOrigin: devtools://devtools\r\nSec-WebSocket-Version: 13\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n";

TEST(WebSocket, TheOpeningRequestIsReadOrRefused) {
  const std::string good = kRequest;
  EXPECT_EQ(ws::RequestLength(good + "\x81\x80"), good.size());
  EXPECT_EQ(ws::RequestLength(good.substr(0, good.size() - 1)), 0u);
  ws::Request r;
  ASSERT_TRUE(ws::ParseRequest(good, &r));
  EXPECT_EQ(r.path, "/secret");
  EXPECT_EQ(r.origin, "devtools://devtools");
  EXPECT_EQ(r.key, "dGhlIHNhbXBsZSBub25jZQ==");
  const std::string accept = ws::AcceptResponse(r.key);
  EXPECT_EQ(accept.find("HTTP/1.1 101 "), 0u);
  EXPECT_NE(accept.find("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
            std::string::npos);
  EXPECT_EQ(accept.find("Extensions"), std::string::npos) << "no extension is agreed";

  const struct {
    const char* find;
    const char* replace;
  } kRefused[] = {
      {"GET ", "POST "},
      {"HTTP/1.1\r\nHost", "HTTP/1.0\r\nHost"},
      {"GET /secret", "GET secret"},
      {"Upgrade: WebSocket", "Upgrade: h2c"},
      {"keep-alive, Upgrade", "keep-alive"},
      {"Version: 13", "Version: 8"},
      {"Key: dGhlIHNhbXBsZSBub25jZQ==", "Key: dGhlIHNhbXBsZSBub25jZQ"},
      {"Key: dGhlIHNhbXBsZSBub25jZQ==",
       "Key: dGhlIHNhbXBsZSBub25jZQ=="
       "\r\nSec-WebSocket-Key: c2Vjb25kIGtleSBoZXJlIQ=="},
      {"Key: dGhlIHNhbXBsZSBub25jZQ==", "Key: dGhlIHNhbXBsZSBub25j*Q=="},
      {"Host: 127.0.0.1:9", "Host 127.0.0.1"},
      {"\r\n\r\n", "\r\n"},
  };
  for (const auto& k : kRefused) {
    SCOPED_TRACE(k.replace);
    std::string text = good;
    text.replace(text.find(k.find), strlen(k.find), k.replace);
    EXPECT_FALSE(ws::ParseRequest(text, &r));
    EXPECT_TRUE(r.path.empty() && r.key.empty()) << "a refused request leaves nothing behind";
  }
  const std::string origin = "Origin: devtools://devtools\r\n";
  EXPECT_TRUE(ws::ParseRequest(std::string(good).replace(good.find(origin), origin.size(), ""), &r))
      << "no origin is no fault of the request's own";
  EXPECT_EQ(r.origin, "");
}

TEST(WebSocket, FramesOfEverySizeAndFragmentsBecomeMessages) {
  const std::string big(70000, 'x'), middle(300, 'y');
  std::string stream = ClientFrame(ws::kText, "{\"id\":1}") + ClientFrame(ws::kText, "") +
                       ClientFrame(ws::kText, middle) + ClientFrame(ws::kText, big) +
                       ClientFrame(ws::kBinary, "\x01\x02") +
                       // A message in three fragments with a ping between them.
                       ClientFrame(ws::kText, "\xE4\xB8", false) + ClientFrame(ws::kPing, "p") +
                       ClientFrame(ws::kContinuation, "\xAD-", false) +
                       ClientFrame(ws::kContinuation, "end") + ClientFrame(ws::kPong, "") +
                       ClientFrame(ws::kClose, std::string("\x03\xE8", 2) + "bye") +
                       ClientFrame(ws::kText, "after the close");
  const std::vector<std::string> want = {"text {\"id\":1}",       "text ",    "text " + middle,
                                         "text " + big,           "binary 2", "ping p",
                                         "text \xE4\xB8\xAD-end", "pong",     "close 1000"};
  EXPECT_EQ(ReadAll(stream), want);
  // However the bytes arrive.
  for (size_t step : {1u, 2u, 3u, 7u, 126u, 4096u}) {
    SCOPED_TRACE(step);
    Reader reader;
    std::vector<std::string> got;
    for (size_t at = 0; at < stream.size(); at += step) {
      std::vector<std::string> part = ReadAll(reader, stream.substr(at, step));
      got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(ReadAll(ClientFrame(ws::kClose, "")), std::vector<std::string>{"close 1005"});
}

TEST(WebSocket, FaultsEndTheConnectionWithTheirCode) {
  const std::string key = "\x01\x02\x03\x04";
  const struct {
    const char* what;
    std::string bytes;
    int code;
  } kCases[] = {
      {"unmasked", ClientFrame(ws::kText, "hi", true, ""), 1002},
      {"reserved bit", ClientFrame(ws::kText, "hi", true, key, 0xC1), 1002},
      {"unknown opcode", ClientFrame(3, "hi", true, key, 0x83), 1002},
      {"control frame in fragments", ClientFrame(ws::kPing, "p", false), 1002},
      {"long control frame", ClientFrame(ws::kPing, std::string(126, 'p')), 1002},
      {"continuation first", ClientFrame(ws::kContinuation, "x"), 1002},
      {"new message inside another",
       ClientFrame(ws::kText, "a", false) + ClientFrame(ws::kText, "b"), 1002},
      {"16-bit length for a short payload", ClientFrame(ws::kText, "x", true, key, -1, 2), 1002},
      {"64-bit length for a short payload", ClientFrame(ws::kText, "x", true, key, -1, 8), 1002},
      {"64-bit length with its top bit", std::string("\x81\xFF\x80\0\0\0\0\0\0\0", 10), 1002},
      {"invalid text", ClientFrame(ws::kText, "\xC0\xAF"), 1007},
      {"surrogate in text", ClientFrame(ws::kText, "\xED\xA0\x80"), 1007},
      {"text cut inside a character", ClientFrame(ws::kText, "\xE4\xB8"), 1007},
      {"close with one byte", ClientFrame(ws::kClose, "\x03"), 1002},
      {"close with a reserved code", ClientFrame(ws::kClose, std::string("\x03\xED", 2)), 1002},
      {"close with invalid reason", ClientFrame(ws::kClose, std::string("\x03\xE8\xFF", 3)), 1007},
      // Refused from its header: the payload never needs to come.
      {"message too big", std::string("\x81\xFF\0\0\0\0\x04\0\0\x01", 10) + key, 1009},
      {"fragments too big",
       ClientFrame(ws::kText, std::string(60000, 'a'), false) +
           std::string("\x80\xFF\0\0\0\0\x04\0\0\0", 10) + key,
       1009},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    Reader reader;
    std::vector<std::string> got = ReadAll(reader, k.bytes + ClientFrame(ws::kText, "later"));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "error " + std::to_string(k.code));
    EXPECT_EQ(ReadAll(reader, ClientFrame(ws::kText, "more")), std::vector<std::string>{got.back()})
        << "nothing is read after a fault";
  }
}

TEST(WebSocket, ServerFramesAreUnmaskedWithTheShortestLength) {
  EXPECT_EQ(ws::Frame(ws::kText, "hi"), std::string("\x81\x02hi"));
  std::string medium = ws::Frame(ws::kText, std::string(200, 'm'));
  EXPECT_EQ(medium.substr(0, 4), std::string("\x81\x7E\x00\xC8", 4));
  std::string large = ws::Frame(ws::kBinary, std::string(70000, 'l'));
  EXPECT_EQ(large.substr(0, 10), std::string("\x82\x7F\0\0\0\0\0\x01\x11\x70", 10));
  EXPECT_EQ(large.size(), 70010u);
  EXPECT_EQ(ws::CloseFrame(1009), std::string("\x88\x02\x03\xF1", 4));
}

TEST(WebSocket, Utf8IsCheckedStrictly) {
  EXPECT_TRUE(ws::IsUtf8(""));
  EXPECT_TRUE(ws::IsUtf8("plain \xE4\xB8\xAD \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"));
  for (const char* bad : {"\x80", "\xC1\xBF", "\xE0\x80\xAF", "\xED\xBF\xBF", "\xF4\x90\x80\x80",
                          "\xF8\x88\x80\x80\x80", "\xE4\xB8", "\xE4\x41\xAD"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ws::IsUtf8(bad));
  }
}

// Streams of valid frames cut, spliced and flipped, fed in random pieces:
// the reader never crashes or hangs, never hands out more than its bound or
// invalid text, stops for good at a fault, and reads the same whichever way
// the bytes are cut.
TEST(WebSocket, MutatedFramesProperty) {
  const std::vector<std::string> kSeeds = {
      ClientFrame(ws::kText, "{\"id\":1,\"method\":\"DOM.enable\"}") +
          ClientFrame(ws::kPing, "ping"),
      ClientFrame(ws::kText, "\xE4\xB8", false) + ClientFrame(ws::kContinuation, "\xAD", false) +
          ClientFrame(ws::kContinuation, "!"),
      ClientFrame(ws::kText, std::string(300, 'q')) + ClientFrame(ws::kBinary, "\0\1\2"),
      ClientFrame(ws::kClose, std::string("\x03\xE8ok", 4)),
      ClientFrame(ws::kText, std::string(66000, 'w')),
  };
  // Frame headers and pieces of frames.
  std::vector<std::string> kPieces;
  for (const std::string& seed : kSeeds) {
    for (size_t n : {1u, 2u, 6u, 12u}) kPieces.push_back(seed.substr(0, n));
  }
  std::mt19937 rng(20261213);
  const DWORD start = GetTickCount();
  int rounds = 0, messages = 0;
  while (GetTickCount() - start < 3000) {
    ++rounds;
    std::string bytes = kSeeds[rng() % kSeeds.size()];
    const int edits = 1 + rng() % 4;
    for (int e = 0; e < edits; ++e) testutil::MutateOnce(bytes, rng, kPieces);
    SCOPED_TRACE(Hex(bytes.substr(0, 64)));
    std::vector<std::string> whole = ReadAll(bytes);
    Reader pieces;
    std::vector<std::string> cut;
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = 1 + rng() % 300;
      // Each piece in a buffer of its own size, so a read past it lands
      // outside the allocation.
      std::vector<char> piece(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + n));
      pieces.Feed(piece.data(), piece.size());
      std::vector<std::string> got = ReadAll(pieces, std::string());
      cut.insert(cut.end(), got.begin(), got.end());
      at += piece.size();
      if (!cut.empty() && cut.back().compare(0, 6, "error ") == 0) break;
    }
    ASSERT_EQ(cut, whole);
    for (const std::string& line : whole) {
      ASSERT_LE(line.size(), ws::kMaxMessage + 7);
      if (line.compare(0, 5, "text ") == 0) {
        ASSERT_TRUE(ws::IsUtf8(line.substr(5)));
        ++messages;
      }
    }
    if (!whole.empty() && whole.back().compare(0, 6, "error ") == 0) {
      Reader again;
      ReadAll(again, bytes);
      ASSERT_EQ(ReadAll(again, kSeeds[0]), std::vector<std::string>{whole.back()});
    }
  }
  EXPECT_GT(messages, 0) << "some mutations stay readable, in " << rounds << " rounds";
}

// Opening requests cut, spliced and flipped: no crash, and what is read
// has a path and a well-formed key.
TEST(WebSocket, MutatedRequestsProperty) {
  std::mt19937 rng(7);
  const std::string seed = kRequest;
  const std::vector<std::string> kPieces = {"\r\n", "\r\n\r\n", ":",         ",",
                                            " ",    "Upgrade",  "websocket", "Sec-WebSocket-Key: ",
                                            "==",   "GET /"};
  const DWORD start = GetTickCount();
  int accepted = 0;
  while (GetTickCount() - start < 2000) {
    std::string text = seed;
    const int edits = 1 + rng() % 3;
    for (int e = 0; e < edits; ++e) testutil::MutateOnce(text, rng, kPieces);
    SCOPED_TRACE(text);
    const size_t length = ws::RequestLength(text);
    ASSERT_LE(length, text.size());
    ws::Request r;
    if (!ws::ParseRequest(text.substr(0, length ? length : text.size()), &r)) continue;
    ++accepted;
    ASSERT_EQ(r.path[0], '/');
    ASSERT_EQ(r.key.size(), 24u);
    ASSERT_EQ(ws::AcceptValue(r.key).size(), 28u);
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
