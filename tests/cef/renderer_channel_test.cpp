// The wire form of process messages between the browser process and its
// renderer: what the writer sends the reader takes, and what a renderer
// sends can't crash, hang or mislead the browser process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "cef_process_message.h"
#include "guarded_bytes.h"
#include "src/runtime_internal.h"
#include "src/values_internal.h"

namespace {

using cef_internal::kMaxListLevels;

// A list nested |levels| deep (the list itself is level 1), with a value
// beside each inner list so every level carries data.
CefRefPtr<CefListValue> Nested(int levels) {
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, levels);
  for (int level = levels - 1; level >= 1; --level) {
    CefRefPtr<CefListValue> outer = CefListValue::Create();
    outer->SetString(0, "level " + std::to_string(level));
    outer->SetList(1, inner);
    inner = outer;
  }
  return inner;
}

CefRefPtr<CefProcessMessage> MessageWith(CefRefPtr<CefListValue> args) {
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("nest");
  for (size_t i = 0; i < args->GetSize(); ++i) {
    if (args->GetType(i) == VTYPE_LIST)
      m->GetArgumentList()->SetList(i, args->GetList(i));
    else
      m->GetArgumentList()->SetString(i, args->GetString(i));
  }
  return m;
}

TEST(RendererWire, TheWriterRefusesExactlyWhatTheReaderRefuses) {
  {
    SCOPED_TRACE("at the limit");
    CefRefPtr<CefProcessMessage> m = MessageWith(Nested(kMaxListLevels));
    std::string bytes;
    ASSERT_TRUE(cef_internal::SerializeMessage(m, bytes));
    CefRefPtr<CefProcessMessage> back = cef_internal::DeserializeMessage(bytes);
    ASSERT_TRUE(back.get());
    EXPECT_TRUE(back->GetArgumentList()->IsEqual(m->GetArgumentList()));
  }
  {
    SCOPED_TRACE("one level more");
    std::string bytes;
    EXPECT_FALSE(cef_internal::SerializeMessage(MessageWith(Nested(kMaxListLevels + 1)), bytes));
    EXPECT_FALSE(cef_internal::SerializeList(Nested(kMaxListLevels + 1), bytes));
    EXPECT_TRUE(cef_internal::SerializeList(Nested(kMaxListLevels), bytes));
  }
}

TEST(RendererWire, AListThatIsRefusedIsLeftEmpty) {
  std::string bytes;
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, "kept?");
  list->SetInt(1, 7);
  ASSERT_TRUE(cef_internal::SerializeList(list, bytes));
  bytes.resize(bytes.size() - 1);  // the int is cut short
  CefRefPtr<CefListValue> got = CefListValue::Create();
  EXPECT_FALSE(cef_internal::DeserializeList(bytes, got));
  EXPECT_EQ(got->GetSize(), 0u);
}

TEST(RendererChannel, APayloadTheReaderWouldRefuseIsNotSent) {
  base::ScopedHandle read, write;
  ASSERT_TRUE(CreatePipe(read.receive(), write.receive(), nullptr, 0));
  // The peer's side: counts what arrives until the pipe breaks.
  size_t arrived = 0;
  std::thread peer([&]() {
    char buffer[1 << 16];
    DWORD got = 0;
    while (ReadFile(read.get(), buffer, sizeof buffer, &got, nullptr) && got) arrived += got;
  });
  {
    cef_internal::Channel channel(base::ScopedHandle(), std::move(write));
    EXPECT_FALSE(channel.Send(cef_internal::kProcessMessage,
                              std::string(cef_internal::kMaxFramePayload + 1, 'x')));
    // The channel still works.
    EXPECT_TRUE(channel.Send(cef_internal::kProcessMessage, "ok"));
  }
  peer.join();
  EXPECT_EQ(arrived, 8u + 2u) << "one frame head and its two bytes";
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  uint32_t Next(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  std::string Text() {
    static const char* const kPieces[] = {"a", "Z", " ", "\xE4\xBD\xA0", "\xE5\xA5\xBD", "0", "<"};
    std::string s;
    for (uint32_t n = Next(6); n; --n) s += kPieces[Next(7)];
    return s;
  }

  // Random entries, lists among them up to |levels| deep (|list| being the
  // first level); now and then a chain at or past the wire's limit.
  void Fill(CefRefPtr<CefListValue> list, int levels) {
    for (uint32_t i = 0, n = Next(5); i < n; ++i) {
      switch (Next(levels > 1 ? 8 : 6)) {
        case 0:
          list->SetNull(i);
          break;
        case 1:
          list->SetBool(i, Next(2) != 0);
          break;
        case 2:
          list->SetInt(i, static_cast<int>(rng_()));
          break;
        case 3:
          list->SetDouble(i, static_cast<int>(rng_()) / 7.0);
          break;
        case 4:
          list->SetString(i, Text());
          break;
        case 5: {
          std::string bytes = Text();
          list->SetBinary(
              i, bytes.empty() ? nullptr : CefBinaryValue::Create(bytes.data(), bytes.size()));
          break;
        }
        case 6:
          if (levels > kMaxListLevels - 2) {
            list->SetList(i, Nested(levels - 1));
            break;
          }
          // fall through
        default: {
          CefRefPtr<CefListValue> sub = CefListValue::Create();
          Fill(sub, levels - 1);
          list->SetList(i, sub);
          break;
        }
      }
    }
  }

  void Mutate(std::string& b) {
    static const uint32_t kWords[] = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 0x7fffffff, 0xffffffff, 0x80000000, 0xfffffffc, 0x10000000};
    for (uint32_t n = 1 + Next(3); n; --n) {
      const uint32_t at = b.empty() ? 0 : Next(static_cast<uint32_t>(b.size()));
      switch (Next(6)) {
        case 0:
          if (!b.empty()) b[at] = static_cast<char>(b[at] ^ (1u << Next(8)));
          break;
        case 1:
          if (b.size() >= 4) {
            uint32_t w = kWords[Next(sizeof kWords / sizeof kWords[0])];
            memcpy(&b[Next(static_cast<uint32_t>(b.size() / 4)) * 4], &w, 4);
          }
          break;
        case 2:
          b.resize(at);
          break;
        case 3:
          b.insert(at, 1 + Next(8), static_cast<char>(Next(256)));
          break;
        case 4:
          if (!b.empty()) b.erase(at, 1 + Next(8));
          break;
        default:
          b.insert(at, b.substr(Next(static_cast<uint32_t>(b.size() + 1))));
          break;
      }
    }
  }

 private:
  std::mt19937 rng_;
};

// A message the reader takes is a whole one: it goes back on the wire as
// it came and reads the same again.
void ExpectWhole(CefRefPtr<CefProcessMessage> m) {
  ASSERT_FALSE(m->GetName().empty());
  std::string again;
  ASSERT_TRUE(cef_internal::SerializeMessage(m, again));
  CefRefPtr<CefProcessMessage> back = cef_internal::DeserializeMessage(again);
  ASSERT_TRUE(back.get());
  EXPECT_EQ(back->GetName().ToString(), m->GetName().ToString());
  EXPECT_TRUE(back->GetArgumentList()->IsEqual(m->GetArgumentList()));
}

TEST(RendererWireProperty, MutatedMessagesAreTakenWholeOrRefusedWhole) {
  Generator gen(0x51eed7u);
  testutil::GuardedBytes guard(1 << 20);
  ASSERT_TRUE(guard.ok());
  const ULONGLONG start = GetTickCount64();
  int taken = 0, refused = 0;
  for (int round = 0; round < 200000 && GetTickCount64() - start < 3000; ++round) {
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(gen.Text() + "m");
    gen.Fill(m->GetArgumentList(), 1 + static_cast<int>(gen.Next(kMaxListLevels + 2)));
    std::string bytes;
    if (cef_internal::SerializeMessage(m, bytes)) {
      // What is sent arrives as it was.
      CefRefPtr<CefProcessMessage> back =
          cef_internal::DeserializeMessage(guard.Hold(bytes), bytes.size());
      ASSERT_TRUE(back.get()) << "round " << round;
      ASSERT_TRUE(back->GetArgumentList()->IsEqual(m->GetArgumentList())) << "round " << round;
    }
    gen.Mutate(bytes);
    if (bytes.size() > (1u << 20)) bytes.resize(1u << 20);
    SCOPED_TRACE("round " + std::to_string(round));
    CefRefPtr<CefProcessMessage> got =
        cef_internal::DeserializeMessage(guard.Hold(bytes), bytes.size());
    if (got) {
      ++taken;
      ExpectWhole(got);
    } else {
      ++refused;
    }
    // The same bytes without the name, as a list: refused means empty.
    if (bytes.size() >= 4) {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      if (!cef_internal::DeserializeList(bytes.substr(4), list)) {
        ASSERT_EQ(list->GetSize(), 0u);
      }
    }
    if (HasFatalFailure()) return;
  }
  // Both outcomes were exercised.
  EXPECT_GT(taken, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
