#include "base/scoped_handle.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <utility>
#include <vector>

namespace {

// Records every close, so ownership can be followed without real handles.
struct RecordingTraits {
  using Type = int;
  static std::vector<int>& closed() {
    static std::vector<int> values;
    return values;
  }
  static Type InvalidValue() { return -1; }
  static bool IsValid(Type value) { return value >= 0; }
  static void Close(Type value) { closed().push_back(value); }
};
using ScopedRecorded = base::ScopedGeneric<RecordingTraits>;

class ScopedGenericTest : public testing::Test {
 protected:
  void SetUp() override { RecordingTraits::closed().clear(); }
  static const std::vector<int>& closed() { return RecordingTraits::closed(); }
};

TEST_F(ScopedGenericTest, ClosesEachValueExactlyOnce) {
  {
    ScopedRecorded a(1);
    ScopedRecorded b(std::move(a));  // a gives it up
    EXPECT_FALSE(a.is_valid());
    EXPECT_EQ(b.get(), 1);
    ScopedRecorded c(2);
    c = std::move(b);  // 2 closes, 1 moves on
    EXPECT_EQ(closed(), std::vector<int>{2});
    c.reset(3);  // 1 closes
    EXPECT_EQ(closed(), (std::vector<int>{2, 1}));
  }  // 3 closes; the moved-from ones close nothing
  EXPECT_EQ(closed(), (std::vector<int>{2, 1, 3}));
}

TEST_F(ScopedGenericTest, ReleaseAndReceive) {
  ScopedRecorded a(4);
  EXPECT_EQ(a.release(), 4);
  EXPECT_FALSE(a);
  ScopedRecorded b(5);
  *b.receive() = 6;  // an out-parameter: 5 closes first
  EXPECT_EQ(b.get(), 6);
  ScopedRecorded none;
  none.reset();  // nothing held, nothing closed
  EXPECT_EQ(closed(), std::vector<int>{5});
}

TEST(ScopedHandle, ClosesTheKernelHandle) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  DWORD flags = 0;
  {
    base::ScopedHandle event(raw);
    EXPECT_TRUE(GetHandleInformation(event.get(), &flags));
  }
  EXPECT_FALSE(GetHandleInformation(raw, &flags));
  // Both failure values of the APIs count as no handle.
  EXPECT_FALSE(base::ScopedHandle(INVALID_HANDLE_VALUE).is_valid());
  EXPECT_FALSE(base::ScopedHandle(nullptr).is_valid());
  EXPECT_FALSE(base::ScopedFindHandle().is_valid());
}

TEST(ScopedHandle, CloseReportsTheResult) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  base::ScopedHandle event(raw);
  EXPECT_TRUE(event.close());
  EXPECT_FALSE(event.is_valid());
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(raw, &flags)) << "closed, not just given up";
  EXPECT_FALSE(event.close()) << "nothing held";
  // The value closed a moment ago names no handle now: its close fails.
  base::ScopedHandle stale(raw);
  EXPECT_FALSE(stale.close());
  EXPECT_FALSE(stale.is_valid());
}

// Under Wine, CreateProcess of a Linux program gives a null process handle
// and leaves in the thread field a value that may be another handle of
// ours: only a real process brings a thread handle to close. Events stand
// in for the handles.
TEST(ScopedProcessInformation, TakesTheThreadOnlyWithAProcess) {
  struct Case {
    const char* name;
    bool with_process;
    bool thread_closed;
  };
  const Case cases[] = {{"a Windows program", true, true}, {"a Linux program", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE process = c.with_process ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
    HANDLE other = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(other, nullptr);
    PROCESS_INFORMATION info = {};
    info.hProcess = process;
    info.hThread = other;
    { const base::ScopedProcessInformation owned(info); }
    DWORD flags = 0;
    if (process) EXPECT_FALSE(GetHandleInformation(process, &flags));
    EXPECT_EQ(!GetHandleInformation(other, &flags), c.thread_closed);
    if (!c.thread_closed) base::ScopedHandle still_ours(other);
  }
}

// A loopback listener on |port| (0 = any); none when it can't be had.
base::ScopedSocket Listen(u_short port) {
  base::ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s) return s;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(s.get(), 1) != 0)
    return base::ScopedSocket();
  return s;
}

u_short PortOf(SOCKET s) {
  sockaddr_in address = {};
  int size = sizeof(address);
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

TEST(ScopedSocket, ClosingFreesThePort) {
  base::ScopedWinsock winsock;
  ASSERT_TRUE(winsock.succeeded()) << winsock.result();
  EXPECT_FALSE(base::ScopedSocket().is_valid());
  EXPECT_FALSE(base::ScopedSocket(INVALID_SOCKET).is_valid());
  SOCKET raw = INVALID_SOCKET;
  u_short port = 0;
  {
    base::ScopedSocket listener = Listen(0);
    ASSERT_TRUE(listener.is_valid());
    raw = listener.get();
    port = PortOf(raw);
    ASSERT_NE(port, 0);
    // Still held: the port can't be taken twice.
    base::ScopedSocket second = Listen(port);
    EXPECT_FALSE(second.is_valid());
  }
  int type = 0;
  int size = sizeof(type);
  EXPECT_NE(getsockopt(raw, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size), 0);
  base::ScopedSocket again = Listen(port);
  EXPECT_TRUE(again.is_valid()) << "the closed listener still holds port " << port;
}

TEST(ScopedWinsock, NestedOwnersKeepWinsockUntilTheLastEnds) {
  {
    base::ScopedWinsock outer;
    ASSERT_TRUE(outer.succeeded());
    EXPECT_EQ(outer.result(), 0);
    { base::ScopedWinsock inner; }  // its cleanup must not end the outer start-up
    base::ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    EXPECT_TRUE(s.is_valid()) << WSAGetLastError();
  }
  // Every start-up was balanced: Winsock is down again.
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

// A COM object that counts its references.
class Counted : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  ULONG refs = 1;
};

TEST(ScopedComPtr, ReleasesEachReferenceOnce) {
  Counted a, b, c;
  {
    base::ScopedComPtr<IUnknown> p(&a);
    base::ScopedComPtr<IUnknown> q(std::move(p));  // p gives it up
    EXPECT_FALSE(p);
    EXPECT_EQ(q.get(), &a);
    base::ScopedComPtr<IUnknown> r(&b);
    r = std::move(q);  // b is released, a moves on
    EXPECT_EQ(b.refs, 0u);
    EXPECT_EQ(a.refs, 1u);
    *r.receive() = &c;  // an out-parameter: a is released first
    EXPECT_EQ(a.refs, 0u);
    EXPECT_EQ(r->AddRef(), 2u);
    EXPECT_EQ(r->Release(), 1u);
  }
  EXPECT_EQ(c.refs, 0u);
  a.refs = 1;
  base::ScopedComPtr<IUnknown> kept(&a);
  IUnknown* raw = kept.release();
  EXPECT_EQ(raw, &a);
  EXPECT_EQ(a.refs, 1u) << "a reference given up is the caller's";
}

#ifdef QV_DISCARD_RELEASE
// Compiled only by base_scoped_handle_discard, which expects this to be refused:
// a handle given up and dropped is a leak.
void DropsTheHandle(base::ScopedHandle& handle) { handle.release(); }
#endif

}  // namespace
