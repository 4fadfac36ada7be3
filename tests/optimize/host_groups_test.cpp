#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "optimize/host_groups.h"
#include "test_util.h"

namespace quorvale {
namespace {

// One line per group: "index text | host,host | address,address".
std::string Describe(const HostGroupMap& groups) {
  std::string out;
  for (const auto& [index, item] : groups) {
    out += std::to_string(index) + " " + testutil::Utf8(item->text) + " |";
    for (const auto& host : item->origin_hosts) out += " " + testutil::Utf8(host);
    out += " |";
    for (const auto& proxy : item->proxies) {
      out += " " + testutil::Utf8(proxy->address);
      if (proxy->delay != 0) out += "(delay!)";
    }
    out += "\n";
  }
  return out;
}

std::string ReadXml(const wchar_t* xml) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(xml));
  HostGroupMap groups;
  ReadHostGroups(doc, &groups);
  return Describe(groups);
}

struct GroupCase {
  const char* name;
  const wchar_t* xml;
  const char* expected;
};

TEST(HostGroupsTest, ReadsGroupsByPosition) {
  const GroupCase cases[] = {
      {"two groups",
       L"<hostproxy><element text='A'><origin><host>a.test</host><host>b.test</host></origin>"
       L"<proxy><host>127.0.0.1</host><host>127.0.0.1</host></proxy></element>"
       L"<element text='B'><origin><host>c.test</host></origin><proxy/></element></hostproxy>",
       "0 A | a.test b.test | 127.0.0.1 127.0.0.1\n1 B | c.test |\n"},
      {"comments take no index",
       L"<hostproxy><!-- <element text='X'><origin/><proxy/></element> -->"
       L"<element text='A'><origin><!-- <host>x.test</host> --><host>a.test</host></origin>"
       L"<proxy><host>127.0.0.1</host><!-- <host>127.0.0.9</host> --></proxy></element>"
       L"</hostproxy>",
       "0 A | a.test | 127.0.0.1\n"},
      {"renamed children read by position",
       L"<hostproxy><group text='A'><names><n>a.test</n></names>"
       L"<addrs><a>127.0.0.2</a></addrs></group></hostproxy>",
       "0 A | a.test | 127.0.0.2\n"},
      {"missing text attribute",
       L"<hostproxy><element><origin><host>a.test</host></origin><proxy/></element></hostproxy>",
       "0  | a.test |\n"},
      {"third child ignored",
       L"<hostproxy><element text='A'><origin><host>a.test</host></origin>"
       L"<proxy><host>127.0.0.1</host></proxy>"
       L"<extra><host>127.0.0.5</host></extra></element></hostproxy>",
       "0 A | a.test | 127.0.0.1\n"},
      {"fewer than two children",
       L"<hostproxy><element text='A'><origin><host>a.test</host></origin></element>"
       L"<element text='B'/></hostproxy>",
       "0 A | a.test |\n1 B | |\n"},
      {"empty host name still added",
       L"<hostproxy><element text='A'><origin><host/><host>b.test</host></origin>"
       L"<proxy/></element></hostproxy>",
       "0 A |  b.test |\n"},
      {"bad addresses skipped",
       L"<hostproxy><element text='A'><origin><host>a.test</host></origin><proxy>"
       L"<host>127.0.0.1</host><host>example.com</host><host>1.2.3</host>"
       L"<host>1.2.3.4.5</host><host>256.1.1.1</host><host> 127.0.0.1</host>"
       L"<host>127.0.0.1:80</host><host>01.2.3.4</host><host/><host>10.0.0.255</host>"
       L"</proxy></element></hostproxy>",
       "0 A | a.test | 127.0.0.1 10.0.0.255\n"},
      {"text kept as written",
       L"<hostproxy><element text=' Mixed &amp; Case '><origin><host> A.Test </host></origin>"
       L"<proxy/></element></hostproxy>",
       "0  Mixed & Case  |  A.Test  |\n"},
      {"no hostproxy root", L"<other><element text='A'/></other>", ""},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, ReadXml(c.xml));
  }
}

TEST(HostGroupsTest, DottedIPv4) {
  struct {
    const wchar_t* text;
    bool ok;
  } cases[] = {
      {L"0.0.0.0", true},     {L"255.255.255.255", true}, {L"192.0.2.10", true},
      {L"", false},           {L"1.2.3", false},          {L"1.2.3.4.", false},
      {L".1.2.3.4", false},   {L"1..2.3", false},         {L"1.2.3.256", false},
      {L"1.2.3.0004", false}, {L"010.0.0.1", false},      {L"1.2.3.4 ", false},
      {L"1.2.3.a", false},    {L"-1.2.3.4", false},       {L"1.2.3.4\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testutil::Utf8(c.text));
    EXPECT_EQ(c.ok, IsDottedIPv4(c.text));
  }
}

TEST(HostGroupsTest, LoadsResources) {
  pugi::xml_document doc;
  ASSERT_TRUE(LoadXmlResource(&doc, L"CONFIG", L"HOST_PROXY_FIXTURE"));
  HostGroupMap groups;
  EXPECT_EQ(2, ReadHostGroups(doc, &groups));
  EXPECT_EQ(
      "0 回环 | a.example.test b.example.test | 127.0.0.1 127.0.0.2\n"
      "1 second | c.example.test | 127.0.0.3\n",
      Describe(groups));

  EXPECT_FALSE(LoadXmlResource(&doc, L"CONFIG", L"HOST_PROXY_BROKEN"));
  EXPECT_FALSE(doc.first_child());
  EXPECT_FALSE(LoadXmlResource(&doc, L"CONFIG", L"NO_SUCH_RESOURCE"));
  EXPECT_FALSE(LoadXmlResource(&doc, L"NO_SUCH_TYPE", L"HOST_PROXY_FIXTURE"));
}

TEST(HostGroupsTest, BuiltInList) {
  pugi::xml_document doc;
  ASSERT_TRUE(LoadXmlResource(&doc, kHostProxyResType, kHostProxyResName));
  HostGroupMap groups;
  ASSERT_EQ(2, ReadHostGroups(doc, &groups));

  const tagHostItem& game = *groups.at(0);
  EXPECT_EQ(L"绝地求生", game.text);
  EXPECT_EQ(3u, game.origin_hosts.size());
  EXPECT_EQ(10u, game.proxies.size());

  const tagHostItem& steam = *groups.at(1);
  EXPECT_EQ(L"Steam商店/社区网页", steam.text);
  EXPECT_EQ(std::vector<std::wstring>({L"store.steampowered.com", L"steamcommunity.com"}),
            steam.origin_hosts);
  EXPECT_EQ(79u, steam.proxies.size());
  std::vector<std::wstring> addresses;
  for (const auto& proxy : steam.proxies) addresses.push_back(proxy->address);
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(78, std::unique(addresses.begin(), addresses.end()) - addresses.begin())
      << "one address is listed twice";

  for (const auto& [index, item] : groups) {
    for (const auto& host : item->origin_hosts) EXPECT_FALSE(host.empty());
    for (const auto& proxy : item->proxies) EXPECT_EQ(0, proxy->delay);
  }
}

// Opening the configuration window pings group 0 at once, so the shipped
// placeholders must never reach another machine: every proxy address, in the
// active groups and in the commented-out ones, is on loopback.
TEST(HostGroupsTest, BuiltInListPingsOnlyLoopback) {
  pugi::xml_document doc;
  ASSERT_TRUE(LoadXmlResource(&doc, kHostProxyResType, kHostProxyResName));
  HostGroupMap groups;
  ASSERT_EQ(2, ReadHostGroups(doc, &groups));
  size_t active = 0;
  for (const auto& [index, item] : groups) {
    for (const auto& proxy : item->proxies) {
      SCOPED_TRACE(testutil::Utf8(item->text + L" " + proxy->address));
      EXPECT_TRUE(IsDottedIPv4(proxy->address));
      EXPECT_EQ(0u, proxy->address.rfind(L"127.", 0));
      ++active;
    }
  }
  EXPECT_EQ(89u, active);

  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, kHostProxyResName, kHostProxyResType);
  ASSERT_TRUE(info);
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, info)));
  const std::string text(data, SizeofResource(module, info));
  size_t addresses = 0;
  for (size_t open = text.find("<host>"); open != std::string::npos;
       open = text.find("<host>", open + 1)) {
    const size_t start = open + 6, close = text.find("</host>", start);
    ASSERT_NE(std::string::npos, close);
    const std::wstring host = testutil::Wide(text.substr(start, close - start));
    if (!IsDottedIPv4(host)) continue;
    SCOPED_TRACE(testutil::Utf8(host));
    EXPECT_EQ(0u, host.rfind(L"127.", 0));
    ++addresses;
  }
  EXPECT_EQ(233u, addresses) << "89 active and 144 in comments";
}

// The inert groups stand in comments with their texts; uncommented, each
// would load as a group of its own.
TEST(HostGroupsTest, BuiltInListInertGroups) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, kHostProxyResName, kHostProxyResType);
  ASSERT_TRUE(info);
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, info)));
  std::string text(data, SizeofResource(module, info));
  ASSERT_EQ(0u, text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n", 0));
  EXPECT_EQ(std::string::npos, text.find("\xEF\xBB\xBF"));
  for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
    ASSERT_EQ('\r', text[i - 1]) << "line ends are CR LF";

  std::string uncommented;
  for (size_t pos = 0;;) {
    size_t open = text.find("<!--", pos);
    uncommented += text.substr(pos, open == std::string::npos ? open : open - pos);
    if (open == std::string::npos) break;
    size_t close = text.find("-->", open);
    ASSERT_NE(std::string::npos, close);
    std::string body = text.substr(open + 4, close - open - 4);
    if (body.find('<') != std::string::npos) uncommented += body;  // markup, not a remark
    pos = close + 3;
  }
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(testutil::Wide(uncommented).c_str()));
  HostGroupMap groups;
  ASSERT_EQ(14, ReadHostGroups(doc, &groups));
  const wchar_t* texts[] = {
      L"绝地求生",
      L"Steam商店/社区网页",
      L"Steam电影(中国地区)",
      L"实况直播(中国地区)",
      L"游戏下载(非中国下载区)",
      L"游戏下载(中国下载区)",
      L"游戏图片/视频 (中国地区)",
      L"社区/创意工坊动态图片(GIF)",
      L"商店/社区/创意工坊静态资源/图片(JPG)",
      L"完美联通下载CDN",
      L"完美电信下载CDN",
      L"Highwinds下载CDN",
      L"Edgecast下载CDN",
      L"Akamai下载CDN",
  };
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(texts[i], groups.at(i)->text);
    EXPECT_FALSE(groups.at(i)->origin_hosts.empty());
    EXPECT_FALSE(groups.at(i)->proxies.empty());
  }
  EXPECT_EQ(106u, groups.at(0)->proxies.size()) << "10 active plus 96 in a comment";
}

}  // namespace
}  // namespace quorvale
