#include "updagent/webclient/web_client.h"

#include <gtest/gtest.h>

#include "updagent/arvoclient/testing/test_server.h"
#include "updagent/networkmonitor/monitor.h"

namespace updagent::webclient {
namespace {

using namespace std::chrono_literals;
using arvoclient::testing::ArvoTestServer;
using arvoclient::testing::Reply;

struct Fixture {
  ArvoTestServer server;
  std::shared_ptr<customhttpclient::HttpClient> http =
      std::make_shared<customhttpclient::HttpClient>(customhttpclient::Options{});
  std::shared_ptr<networkmonitor::Monitor> monitor = std::make_shared<networkmonitor::Monitor>(nullptr);

  WebClient Client(const std::string& pathAndQuery, std::optional<Headers> headers = std::nullopt,
                   std::chrono::milliseconds timeout = 5000ms) {
    return WebClient({http, timeout}, neturl::Parse(server.BaseUrl() + pathAndQuery).value(), std::move(headers),
                     monitor);
  }
  // Three failures in a row take the monitor offline; a recorded success brings it back.
  void GoOffline() {
    for (int i = 0; i < 3; ++i) monitor->AddNewMetric({{}, {}, Error("down")});
  }
};

TEST(WebClientTest, AnyHttpAnswerIsASuccessForTheMonitor) {
  Fixture f;
  f.server.Answer("/p", arvoclient::testing::JsonReply(500, R"({"x":1})"));
  f.GoOffline();
  auto response = f.Client("/p", Headers{{"X-A", "1"}}).Post("body");
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(response->StatusCode(), 500);
  EXPECT_EQ(response->Status(), "500 Internal Server Error");
  EXPECT_EQ(*response->ReadBody(), R"({"x":1})");
  EXPECT_TRUE(f.monitor->Online());
  auto seen = f.server.RequestsTo("/p");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, "body");
  EXPECT_EQ(seen[0].Header("X-A"), "1");
}

TEST(WebClientTest, TransportFailuresAreRecordedAndNamedAsSuch) {
  Fixture f;
  f.server.Answer("/slow", arvoclient::testing::SlowReply(2000ms));
  auto refused = WebClient({f.http, 5000ms},
                           neturl::Parse("http://127.0.0.1:" + std::to_string(arvoclient::testing::UnusedLoopbackPort()) +
                                         "/x")
                               .value(),
                           std::nullopt, f.monitor)
                     .Get(std::nullopt);
  auto late = f.Client("/slow", std::nullopt, 200ms).Get(std::nullopt);
  ASSERT_FALSE(late.ok());
  for (const auto* failed : {&refused, &late}) {
    EXPECT_FALSE(failed->has_value());
    EXPECT_TRUE(failed->error().Text().starts_with("error occurred while making request to server, error: "))
        << failed->error().Text();
  }
  EXPECT_NE(late.error().Text().find("Client.Timeout exceeded"), std::string::npos) << late.error().Text();
  EXPECT_TRUE(f.monitor->Online()) << "two failures";
  EXPECT_FALSE(f.Client("/slow", std::nullopt, 200ms).Post("").ok());
  EXPECT_FALSE(f.monitor->Online()) << "the third failure in a row";
}

TEST(WebClientTest, GetReplacesTheQueryWithSortedFormEncodedParameters) {
  Fixture f;
  f.server.Answer("/q", Reply{});
  ASSERT_TRUE(f.Client("/q?keep=1").Get(std::map<std::string, std::string>{
                                         {"b", "2"}, {"a", "x y&z=/é"}, {"empty", ""}})
                  .ok());
  ASSERT_TRUE(f.Client("/q?keep=1").Get(std::nullopt).ok());
  auto seen = f.server.RequestsTo("/q");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].query, "a=x+y%26z%3D%2F%C3%A9&b=2&empty=");
  EXPECT_EQ(seen[1].query, "keep=1");
}

TEST(WebClientTest, BodyBrokenOffAfterTheHeadersIsAnAnswerWhoseBodyCannotBeRead) {
  Fixture f;
  Reply cut = arvoclient::testing::JsonReply(200, std::string(1000, 'x'));
  cut.cutBodyAfter = 10;
  f.server.Answer("/cut", cut);
  f.GoOffline();
  auto response = f.Client("/cut").Get(std::nullopt);
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(response->StatusCode(), 200);
  EXPECT_FALSE(response->ReadBody().ok());
  EXPECT_TRUE(f.monitor->Online());
}

TEST(WebClientTest, HeaderValuesWithLineBreaksAreRefusedBeforeSending) {
  Fixture f;
  f.server.Answer("/h", Reply{});
  for (const char* value : {"a\r\nX-Evil: 1", "a\nb", "a\rb"}) {
    auto response = f.Client("/h", Headers{{"X-Client-Identification", value}}).Post("");
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().ShortName(), "Validation");
  }
  EXPECT_TRUE(f.server.Requests().empty());
}

}  // namespace
}  // namespace updagent::webclient
