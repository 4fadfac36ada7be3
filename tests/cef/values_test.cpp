#include <gtest/gtest.h>

#include "base/cef_bind.h"
#include "cef_parser.h"
#include "cef_process_message.h"
#include "internal/cef_types.h"

namespace {

class Counted : public CefBaseRefCounted {
 public:
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }

 private:
  int* deleted_;
  IMPLEMENT_REFCOUNTING(Counted);
};

TEST(RefCount, ReleaseReportsDeletionExactlyOnce) {
  int deleted = 0;
  Counted* raw = new Counted(&deleted);
  raw->AddRef();
  EXPECT_TRUE(raw->HasOneRef());
  raw->AddRef();
  EXPECT_FALSE(raw->HasOneRef());
  EXPECT_FALSE(raw->Release());
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(raw->Release());
  EXPECT_EQ(deleted, 1);
  {
    CefRefPtr<Counted> a = new Counted(&deleted);
    CefRefPtr<CefBaseRefCounted> b = a;
    CefRefPtr<Counted> c = std::move(a);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_FALSE(c->HasOneRef());
  }
  EXPECT_EQ(deleted, 2);
}

TEST(CefStringText, Utf8RoundTripIncludingChinese) {
  const std::string utf8 = "\xE5\x91\x80 abc \xF0\x9F\x98\x80";
  CefString s(utf8);
  EXPECT_EQ(s.length(), 8u);  // one BMP char, 5 ASCII, one surrogate pair
  EXPECT_EQ(s.ToString(), utf8);
  EXPECT_EQ(CefString(L"\x5440").ToString(), "\xE5\x91\x80");
  EXPECT_TRUE(CefString(std::string()).empty());
}

TEST(ListValue, TypedEntriesAndNeutralGetters) {
  CefRefPtr<CefListValue> l = CefListValue::Create();
  EXPECT_TRUE(l->SetBool(0, true));
  EXPECT_TRUE(l->SetInt(1, -7));
  EXPECT_TRUE(l->SetString(3, "x"));
  EXPECT_EQ(l->GetSize(), 4u);
  EXPECT_EQ(l->GetType(2), VTYPE_NULL);
  EXPECT_EQ(l->GetType(9), VTYPE_INVALID);
  EXPECT_TRUE(l->GetBool(0));
  EXPECT_EQ(l->GetInt(1), -7);
  EXPECT_EQ(l->GetString(1).ToString(), "");  // not a string: empty
  EXPECT_EQ(l->GetInt(3), 0);
  EXPECT_EQ(l->GetString(3).ToString(), "x");
  EXPECT_TRUE(l->Remove(0));
  EXPECT_EQ(l->GetInt(0), -7);
}

TEST(ProcessMessage, EmptyNameIsRefusedAndCopyIsDeep) {
  EXPECT_EQ(CefProcessMessage::Create("").get(), nullptr);
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("n");
  m->GetArgumentList()->SetInt(0, 1);
  CefRefPtr<CefProcessMessage> c = m->Copy();
  m->GetArgumentList()->SetInt(0, 2);
  EXPECT_EQ(c->GetArgumentList()->GetInt(0), 1);
  EXPECT_EQ(c->GetName().ToString(), "n");
}

TEST(Parser, Base64Table) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CefBase64Encode(c.in, strlen(c.in)).ToString(), c.out);
    if (*c.in) {
      CefRefPtr<CefBinaryValue> back = CefBase64Decode(c.out);
      ASSERT_TRUE(back.get());
      std::string s(back->GetSize(), '\0');
      back->GetData(&s[0], s.size(), 0);
      EXPECT_EQ(s, c.in);
    }
  }
  EXPECT_EQ(CefBase64Decode("Zm9v!").get(), nullptr);
}

TEST(Parser, UriEncodeAndDecode) {
  EXPECT_EQ(CefURIEncode("a b+c/=\xE5\x91\x80", false).ToString(), "a%20b%2Bc%2F%3D%E5%91%80");
  EXPECT_EQ(CefURIEncode("a b", true).ToString(), "a+b");
  EXPECT_EQ(CefURIDecode("a%20b%E5%91%80%zz%", true, UU_NORMAL).ToString(), "a b\xE5\x91\x80%zz%");
  EXPECT_EQ(CefURIDecode("a+b", true, UU_REPLACE_PLUS_WITH_SPACE).ToString(), "a b");
}

TEST(Time, TimeTRoundTripAndZero) {
  CefTime t;
  t.year = 2017, t.month = 3, t.day_of_month = 5, t.hour = 9, t.minute = 4, t.second = 3;
  time_t v = 0;
  ASSERT_TRUE(cef_time_to_timet(&t, &v));
  EXPECT_EQ(v, 1488704643);
  CefTime back(v);
  EXPECT_EQ(back.year, 2017);
  EXPECT_EQ(back.day_of_month, 5);
  CefTime zero;
  cef_time_to_timet(&zero, &v);
  EXPECT_EQ(v, 0);
}

}  // namespace

namespace {

class Target : public CefBaseRefCounted {
 public:
  explicit Target(int* deleted) : deleted_(deleted) {}
  ~Target() override { ++*deleted_; }
  void Add(int n) { total += n; }
  int total = 0;

 private:
  int* deleted_;
  IMPLEMENT_REFCOUNTING(Target);
};

TEST(Bind, MethodOnRawPointerKeepsTheObjectAlive) {
  int deleted = 0;
  Target* t = new Target(&deleted);
  t->AddRef();
  base::Closure c = base::Bind(&Target::Add, t, 5);
  EXPECT_FALSE(t->HasOneRef());
  t->Release();  // the caller's reference goes; the closure's remains
  EXPECT_EQ(deleted, 0);
  c();
  c = nullptr;
  EXPECT_EQ(deleted, 1);
}

}  // namespace
