#include "updagent/customhttpclient/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include "test_proxy.h"
#include "updagent/proxyprop/proxyprop.h"

namespace updagent::customhttpclient {
namespace {

using namespace std::chrono_literals;

// An origin server on a free loopback port.
class Origin {
 public:
  Origin() {
    server_.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("hello " + req.get_header_value("X-Station"), "text/plain");
    });
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_content(req.body, "application/json");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(1200ms);
      res.set_content("late", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Origin() {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

neturl::Url ProxyUrl(int port, const std::string& userInfo) {
  return neturl::Parse("http://" + userInfo + "127.0.0.1:" + std::to_string(port)).value();
}

TEST(HttpClientTest, DirectRequestsReturnStatusHeadersAndBody) {
  Origin origin;
  HttpClient client(Options{});
  auto hello = client.Do({"GET", origin.Url("/hello"), {{"X-Station", "S1"}}, "", {}});
  ASSERT_TRUE(hello.ok()) << hello.error().Text();
  EXPECT_EQ(hello->statusCode, 200);
  EXPECT_EQ(hello->status, "200 OK");
  EXPECT_EQ(hello->body, "hello S1");
  EXPECT_EQ(hello->HeaderValue("content-type"), "text/plain");
  auto echo = client.Do({"POST", origin.Url("/echo"), {{"Content-Type", "application/json"}}, R"({"a":1})", {}});
  ASSERT_TRUE(echo.ok());
  EXPECT_EQ(echo->statusCode, 201);
  EXPECT_EQ(echo->body, R"({"a":1})");
  auto missing = client.Do({"GET", origin.Url("/missing"), {}, "", {}});
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, "404 Not Found");
  std::string streamed;
  auto piecewise = client.Do({"GET", origin.Url("/hello"), {}, "", [&](std::string_view piece) {
                                streamed += piece;
                                return true;
                              }});
  ASSERT_TRUE(piecewise.ok());
  EXPECT_EQ(piecewise->body, "");
  EXPECT_EQ(streamed, "hello ");
}

TEST(HttpClientTest, ProxyWithUserAndPasswordForwardsTheRequest) {
  Origin origin;
  // base64("op:p@ss:w")
  testing::TestProxy proxy("Basic b3A6cEBzczp3");
  HttpClient client(Options{60s, ProxyUrl(proxy.port(), "op:p%40ss:w@"), 100, 60s});
  auto answer = client.Do({"GET", origin.Url("/hello"), {{"X-Station", "via-proxy"}}, "", {}});
  ASSERT_TRUE(answer.ok()) << answer.error().Text();
  EXPECT_EQ(answer->statusCode, 200);
  EXPECT_EQ(answer->body, "hello via-proxy");
  ASSERT_EQ(proxy.RequestLines().size(), 1u);
  EXPECT_EQ(proxy.RequestLines()[0], "GET " + origin.Url("/hello") + " HTTP/1.1");

  HttpClient wrongPassword(Options{60s, ProxyUrl(proxy.port(), "op:nope@"), 100, 60s});
  auto refused = wrongPassword.Do({"GET", origin.Url("/hello"), {}, "", {}});
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->statusCode, 407);
}

TEST(HttpClientTest, EnvironmentProxyIsNotUsed) {
  Origin origin;
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);
  auto answer = HttpClient(Options{}).Do({"GET", origin.Url("/hello"), {}, "", {}});
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  ASSERT_TRUE(answer.ok()) << answer.error().Text();
  EXPECT_EQ(answer->statusCode, 200);
}

TEST(HttpClientTest, RequestsStopAtTheTimeLimit) {
  Origin origin;
  HttpClient client(Options{300ms, std::nullopt, 100, 60s});
  auto start = std::chrono::steady_clock::now();
  auto answer = client.Do({"GET", origin.Url("/slow"), {}, "", {}});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().Text().starts_with("Get \"" + origin.Url("/slow") + "\": ")) << answer.error().Text();
  EXPECT_LT(took, 1000ms);
  auto unreachable = client.Do({"GET", "http://127.0.0.1:9/x", {}, "", {}});
  EXPECT_FALSE(unreachable.ok());
}

TEST(HttpClientTest, ServiceClientUsesTheConstantsTimeLimitAndTheConfiguredProxy) {
  Origin origin;
  testing::TestProxy proxy("Basic dTpw");  // u:p
  proxyprop::GetProxyProp = [&] { return proxyprop::ProxyProp{"127.0.0.1", std::to_string(proxy.port()), "u", "p"}; };
  auto client = GetCustomHttpClient();
  EXPECT_EQ(client->options().timeout, 60s);
  auto answer = client->Do({"GET", origin.Url("/hello"), {}, "", {}});
  ASSERT_TRUE(answer.ok()) << answer.error().Text();
  EXPECT_EQ(answer->body, "hello ");
  EXPECT_EQ(proxy.RequestLines().size(), 1u);
}

}  // namespace
}  // namespace updagent::customhttpclient
