#include "updagent/neturl/url.h"

#include <gtest/gtest.h>

namespace updagent::neturl {
namespace {

TEST(UrlTest, ParsesAndPrintsTheParts) {
  auto url = Parse("HTTPS://op:p%40ss@server.example:8443/api/v1?x=1#top");
  ASSERT_TRUE(url.ok()) << url.error().Text();
  EXPECT_EQ(url->Scheme, "https");
  EXPECT_EQ(url->User->username, "op");
  EXPECT_EQ(url->User->password, "p@ss");
  EXPECT_EQ(url->Hostname(), "server.example");
  EXPECT_EQ(url->Port(), "8443");
  EXPECT_EQ(url->Path, "/api/v1");
  EXPECT_EQ(url->RawQuery, "x=1");
  EXPECT_EQ(url->Fragment, "top");
  EXPECT_EQ(url->String(), "https://op:p%40ss@server.example:8443/api/v1?x=1#top");
  EXPECT_EQ(url->Redacted(), "https://server.example:8443/api/v1?x=1#top");
  EXPECT_EQ(Parse("https://h")->String(), "https://h");
  EXPECT_EQ(Parse("http://[::1]:80/")->Hostname(), "::1");
}

TEST(UrlTest, BadUrlsFail) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"http://h:31x8", "parse \"http://h:31x8\": invalid port \":31x8\" after host"},
      {"http://a b:1", "parse \"http://a b:1\": invalid character \" \" in host name"},
      {"http://h/\n", "parse \"http://h/\n\": net/url: invalid control character in URL"},
      {"http://u:%zz@h", "parse \"http://u:%zz@h\": invalid URL escape \"%zz\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text).error().Text(), c.error);
}

}  // namespace
}  // namespace updagent::neturl
