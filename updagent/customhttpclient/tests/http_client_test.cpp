#include "updagent/customhttpclient/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <cstring>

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
    server_.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
        sink.write("0123456789", 10);
        return false;
      });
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
  auto hello = client.Do({"GET", origin.Url("/hello"), {{"X-Station", "S1"}}, "", {}, {}, {}, 0});
  ASSERT_TRUE(hello.ok()) << hello.error().Text();
  EXPECT_EQ(hello->statusCode, 200);
  EXPECT_EQ(hello->status, "200 OK");
  EXPECT_EQ(hello->body, "hello S1");
  EXPECT_EQ(hello->HeaderValue("content-type"), "text/plain");
  auto echo = client.Do({"POST", origin.Url("/echo"), {{"Content-Type", "application/json"}}, R"({"a":1})", {}, {}, {}, 0});
  ASSERT_TRUE(echo.ok());
  EXPECT_EQ(echo->statusCode, 201);
  EXPECT_EQ(echo->body, R"({"a":1})");
  auto missing = client.Do({"GET", origin.Url("/missing"), {}, "", {}, {}, {}, 0});
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, "404 Not Found");
  std::string streamed;
  auto piecewise = client.Do({"GET", origin.Url("/hello"), {}, "", [&](std::string_view piece) {
                                streamed += piece;
                                return true;
                              }, {}, {}, 0});
  ASSERT_TRUE(piecewise.ok());
  EXPECT_EQ(piecewise->body, "");
  EXPECT_EQ(streamed, "hello ");
}

TEST(HttpClientTest, ProxyWithUserAndPasswordForwardsTheRequest) {
  Origin origin;
  // base64("op:p@ss:w")
  testing::TestProxy proxy("Basic b3A6cEBzczp3");
  HttpClient client(Options{60s, ProxyUrl(proxy.port(), "op:p%40ss:w@"), 100, 60s});
  auto answer = client.Do({"GET", origin.Url("/hello"), {{"X-Station", "via-proxy"}}, "", {}, {}, {}, 0});
  ASSERT_TRUE(answer.ok()) << answer.error().Text();
  EXPECT_EQ(answer->statusCode, 200);
  EXPECT_EQ(answer->body, "hello via-proxy");
  ASSERT_EQ(proxy.RequestLines().size(), 1u);
  EXPECT_EQ(proxy.RequestLines()[0], "GET " + origin.Url("/hello") + " HTTP/1.1");

  HttpClient wrongPassword(Options{60s, ProxyUrl(proxy.port(), "op:nope@"), 100, 60s});
  auto refused = wrongPassword.Do({"GET", origin.Url("/hello"), {}, "", {}, {}, {}, 0});
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->statusCode, 407);
}

TEST(HttpClientTest, EnvironmentProxyIsNotUsed) {
  Origin origin;
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);
  auto answer = HttpClient(Options{}).Do({"GET", origin.Url("/hello"), {}, "", {}, {}, {}, 0});
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  ASSERT_TRUE(answer.ok()) << answer.error().Text();
  EXPECT_EQ(answer->statusCode, 200);
}

TEST(HttpClientTest, RequestsStopAtTheTimeLimit) {
  Origin origin;
  HttpClient client(Options{300ms, std::nullopt, 100, 60s});
  auto start = std::chrono::steady_clock::now();
  auto answer = client.Do({"GET", origin.Url("/slow"), {}, "", {}, {}, {}, 0});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().Text().starts_with("Get \"" + origin.Url("/slow") + "\": ")) << answer.error().Text();
  EXPECT_LT(took, 1000ms);
  auto unreachable = client.Do({"GET", "http://127.0.0.1:9/x", {}, "", {}, {}, {}, 0});
  EXPECT_FALSE(unreachable.ok());
}

TEST(HttpClientTest, RequestTimeLimitReplacesTheClientsOwn) {
  Origin origin;
  HttpClient client(Options{});
  Request slow{"GET", origin.Url("/slow"), {}, "", {}, 300ms, {}, 0};
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Do(slow).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
}

TEST(HttpClientTest, StreamedBodyIsSentWithItsLengthAndSourceErrorsStopTheRequest) {
  Origin origin;
  HttpClient client(Options{});
  std::string text(200000, 'x');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  std::size_t offset = 0, largestPiece = 0;
  Request request{"POST", origin.Url("/echo"), {{"Content-Type", "application/octet-stream"}}, "", {}, {}, {}, text.size()};
  request.bodySource = [&](char* buffer, std::size_t capacity) -> Result<std::size_t> {
    largestPiece = std::max(largestPiece, capacity);
    std::size_t n = std::min(capacity, text.size() - offset);
    std::memcpy(buffer, text.data() + offset, n);
    offset += n;
    return n;
  };
  auto echo = client.Do(request);
  ASSERT_TRUE(echo.ok()) << echo.error().Text();
  ASSERT_EQ(echo->body.size(), text.size()) << echo->status;
  EXPECT_TRUE(echo->body == text) << "first difference at " << std::distance(text.begin(), std::mismatch(text.begin(), text.end(), echo->body.begin()).first);
  EXPECT_LE(largestPiece, 1u << 20);

  struct Case {
    const char* name;
    std::function<Result<std::size_t>(char*, std::size_t)> source;
    const char* reason;
  } cases[] = {
      {"failing source", [](char*, std::size_t) -> Result<std::size_t> { return Error("disk gone"); }, "disk gone"},
      {"short source", [](char*, std::size_t) -> Result<std::size_t> { return std::size_t{0}; },
       "request body ended after 0 of 10 bytes"},
  };
  for (const auto& c : cases) {
    Request broken{"POST", origin.Url("/echo"), {}, "", {}, {}, c.source, 10};
    auto answer = client.Do(broken);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_FALSE(answer.has_value()) << c.name;
    EXPECT_NE(answer.error().Text().find(c.reason), std::string::npos) << c.name << ": " << answer.error().Text();
  }
}

TEST(HttpClientTest, BodyBrokenOffAfterTheHeadersGivesTheResponseWithTheError) {
  Origin origin;
  auto answer = HttpClient(Options{}).Do({"GET", origin.Url("/cut"), {}, "", {}, {}, {}, 0});
  ASSERT_FALSE(answer.ok());
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->statusCode, 200);
  EXPECT_EQ(answer->status, "200 OK");
  EXPECT_EQ(answer->body, "0123456789");
  auto refused = HttpClient(Options{}).Do({"GET", "http://127.0.0.1:9/x", {}, "", {}, {}, {}, 0});
  EXPECT_FALSE(refused.has_value());
}

TEST(HttpClientTest, ServiceClientUsesTheConstantsTimeLimitAndTheConfiguredProxy) {
  Origin origin;
  testing::TestProxy proxy("Basic dTpw");  // u:p
  proxyprop::GetProxyProp = [&] { return proxyprop::ProxyProp{"127.0.0.1", std::to_string(proxy.port()), "u", "p"}; };
  auto client = GetCustomHttpClient();
  EXPECT_EQ(client->options().timeout, 60s);
  auto answer = client->Do({"GET", origin.Url("/hello"), {}, "", {}, {}, {}, 0});
  ASSERT_TRUE(answer.ok()) << answer.error().Text();
  EXPECT_EQ(answer->body, "hello ");
  EXPECT_EQ(proxy.RequestLines().size(), 1u);
}

}  // namespace
}  // namespace updagent::customhttpclient
