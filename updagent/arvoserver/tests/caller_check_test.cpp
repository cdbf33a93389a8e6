// The local API as a web page and a local attacker would call it: a foreign or
// rebound Host name, a foreign Origin, a form or text body, on every route that
// writes or reads sealed data — each refused, nothing stored, nothing read; and
// the protocol points answered at once.
#include <map>

#include "caller_check.h"
#include "route_seeds.h"
#include "server_fixture.h"

namespace updagent::arvoserver::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


// A request as a caller sends it: `headers` are whole lines; a body goes with its length.
std::string Request(const Seed& seed, const std::string& headers) {
  std::string request = seed.method + " " + seed.target + " HTTP/1.1\r\nConnection: close\r\n" + headers;
  if (!seed.body.empty() || seed.method == "POST") request += "Content-Length: " + std::to_string(seed.body.size()) + "\r\n";
  return request + "\r\n" + seed.body;
}

constexpr const char* kSecretName = "Secret Operator Name";

class CallerTest : public ServerTest {
 protected:
  void StoreOperator() {
    auto posted = Post("/updagent/operatordetails?operatorId=op1",
                       std::string(R"({"Name":")") + kSecretName + R"(","Mobile":"9876543210","UID":"123412341234"})");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200);
    LoggedLinesOnce(1);
    ServiceLog().Clear();
  }
  std::string LocalHost() const { return "Host: localhost:" + std::to_string(port_) + "\r\n"; }
  std::string Json() const { return "Content-Type: application/json\r\n"; }
};

TEST_F(CallerTest, ForeignHostsOriginsAndBodyTypesAreRefusedOnEveryRouteAndNothingIsStoredOrRead) {
  Register();
  StoreOperator();
  const auto before = StoreFiles(dir_.path());
  const std::string port = std::to_string(port_);
  struct Caller {
    const char* name;
    std::string headers;  // besides the body's length
    int status;
    bool bodiesOnly;  // a refusal of the body's type: only requests that carry one
  };
  const std::vector<Caller> callers = {
      {"foreign Host", "Host: attacker.example:" + port + "\r\n" + Json(), 421, false},
      {"rebound Host without port", "Host: attacker.example\r\n" + Json(), 421, false},
      {"loopback name under a foreign domain", "Host: localhost.attacker.example:" + port + "\r\n" + Json(), 421, false},
      {"loopback address under a foreign domain", "Host: 127.0.0.1.nip.io:" + port + "\r\n" + Json(), 421, false},
      {"another port", "Host: localhost:1\r\n" + Json(), 421, false},
      {"two Host headers", LocalHost() + "Host: attacker.example\r\n" + Json(), 400, false},
      {"foreign Origin", LocalHost() + "Origin: http://attacker.example\r\n" + Json(), 403, false},
      {"opaque Origin", LocalHost() + "Origin: null\r\n" + Json(), 403, false},
      {"another local origin", LocalHost() + "Origin: http://localhost:8080\r\n" + Json(), 403, false},
      {"the station's own origin", LocalHost() + "Origin: http://localhost:" + port + "\r\n" + Json(), 403, false},
      {"text body", LocalHost() + "Content-Type: text/plain\r\n", 415, true},
      {"form body", LocalHost() + "Content-Type: application/x-www-form-urlencoded\r\n", 415, true},
      {"multipart body", LocalHost() + "Content-Type: multipart/form-data; boundary=x\r\n", 415, true},
      {"JSON-looking type", LocalHost() + "Content-Type: text/json\r\n", 415, true},
  };
  int sent = 0;
  for (const auto& seed : Seeds()) {
    for (const auto& caller : callers) {
      if (caller.bodiesOnly && seed.body.empty()) continue;
      RawAnswer answer = SendRaw(port_, Request(seed, caller.headers));
      ++sent;
      EXPECT_EQ(answer.status, caller.status) << seed.method << " " << seed.target << ": " << caller.name;
      EXPECT_EQ(answer.body.find(kSecretName), std::string::npos) << seed.target << ": " << caller.name;
      EXPECT_EQ(answer.body.find("9876543210"), std::string::npos) << seed.target << ": " << caller.name;
    }
  }
  EXPECT_GT(sent, 200);
  EXPECT_EQ(StoreFiles(dir_.path()), before);
  // Refusals are logged once per peer and minute, not per request.
  const auto lines = LoggedLines();
  ASSERT_EQ(lines.size(), 1u) << ServiceLog().Text();
  EXPECT_EQ(lines[0].level, "warn");
  EXPECT_NE(lines[0].message.find("refused a request from 127.0.0.1: host not served: attacker.example"),
            std::string::npos)
      << lines[0].message;
  auto registration = Get("/updagent/registration");
  ASSERT_TRUE(registration);
  EXPECT_EQ(registration->body.find("\"DeRegistrationInProgress\":true"), std::string::npos) << registration->body;
}

TEST_F(CallerTest, TheStationsOwnClientsAreServed) {
  Register();
  StoreOperator();
  const std::string port = std::to_string(port_);
  const Seed gps{"POST", "/updagent/station/gps", R"({"latitude":1.5,"longitude":2.5})"};
  const Seed read{"GET", "/updagent/operatordetails?operatorId=op1", ""};
  const std::vector<std::pair<const char*, std::string>> hosts = {
      {"localhost with the port", "Host: localhost:" + port + "\r\n"},
      {"127.0.0.1 with the port", "Host: 127.0.0.1:" + port + "\r\n"},
      {"[::1] with the port", "Host: [::1]:" + port + "\r\n"},
      {"letter case", "Host: LocalHost:" + port + "\r\n"},
      {"without a port", "Host: localhost\r\n"},
      {"no Host (HTTP/1.0 callers)", ""},
  };
  for (const auto& [name, host] : hosts) {
    EXPECT_EQ(SendRaw(port_, Request(gps, host + "Content-Type: application/json; charset=utf-8\r\n")).status, 200)
        << name;
    RawAnswer answer = SendRaw(port_, Request(read, host));
    EXPECT_EQ(answer.status, 200) << name;
    EXPECT_NE(answer.body.find(kSecretName), std::string::npos) << name;
  }
  // A body without a declared type is taken as JSON, and a bodiless POST needs
  // none; the library's client sends its own Host.
  EXPECT_EQ(SendRaw(port_, Request(gps, LocalHost())).status, 200);
  EXPECT_EQ(SendRaw(port_, Request({"POST", "/updagent/deregistration", ""}, LocalHost())).status, 200);
  EXPECT_EQ(Post("/updagent/station/scanner", R"({"last_scanner":"S1"})")->status, 200);
}

class AllowedOriginTest : public CallerTest {
 protected:
  AllowedOriginTest() { allowedOrigins_ = {"http://localhost:8080"}; }
};

TEST_F(AllowedOriginTest, AnAllowedOriginIsServedAndOthersAreNot) {
  const Seed gps{"POST", "/updagent/station/gps", R"({"latitude":1.5,"longitude":2.5})"};
  const std::string json = LocalHost() + Json();
  EXPECT_EQ(SendRaw(port_, Request(gps, json + "Origin: http://localhost:8080\r\n")).status, 200);
  EXPECT_EQ(SendRaw(port_, Request(gps, json + "Origin: HTTP://LOCALHOST:8080\r\n")).status, 200);
  EXPECT_EQ(SendRaw(port_, Request(gps, json + "Origin: http://localhost:8081\r\n")).status, 403);
  EXPECT_EQ(SendRaw(port_, Request(gps, json + "Origin: http://localhost:8080\r\nOrigin: http://x\r\n")).status, 403);
  // An allowed page still sends JSON only.
  EXPECT_EQ(SendRaw(port_, Request(gps, LocalHost() + "Origin: http://localhost:8080\r\nContent-Type: text/plain\r\n"))
                .status,
            415);
}

TEST_F(CallerTest, OtherTransferCodingsAndHttpVersionsAreAnsweredAtOnce) {
  const std::string head = "POST /updagent/station/gps HTTP/1.1\r\n" + LocalHost() + Json();
  const std::vector<std::pair<std::string, int>> requests = {
      {head + "Transfer-Encoding: gzip\r\n\r\n", 501},
      {head + "Transfer-Encoding: identity\r\n\r\n", 501},
      {head + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {head + "Transfer-Encoding: chunked, gzip\r\n\r\n", 501},
      {head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
      {"GET /updagent/ping HTTP/2.0\r\n" + LocalHost() + "\r\n", 505},
      {"GET /updagent/ping HTTP/1.2\r\n" + LocalHost() + "\r\n", 505},
      {"GET /updagent/ping HTTP/9.9\r\n" + LocalHost() + "\r\n", 505},
  };
  for (const auto& [request, status] : requests) {
    const auto started = Clock::now();
    RawAnswer answer = SendRaw(port_, request);
    EXPECT_EQ(answer.status, status) << request;
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2)) << request;  // the body deadline is 30 s
    std::string lower = answer.head;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t closes = 0;
    for (std::size_t at = lower.find("connection: close"); at != std::string::npos;
         at = lower.find("connection: close", at + 1)) {
      ++closes;
    }
    EXPECT_EQ(closes, 1u) << answer.head;
  }
  EXPECT_FALSE(fs::exists(Data("station/gps.json")));
  const std::string chunked = head + "Transfer-Encoding: Chunked\r\n\r\n" + "2\r\n{}\r\n0\r\n\r\n";
  EXPECT_NE(SendRaw(port_, chunked).status, 501);
}

TEST(RefusalLogTest, OneLinePerPeerAndIntervalCountingTheRefusalsBetween) {
  RefusalLog log(std::chrono::seconds(60));
  const Clock::time_point t0{};
  EXPECT_EQ(log.Note("127.0.0.1", "a", t0).value_or(""), "arvo server: refused a request from 127.0.0.1: a");
  EXPECT_FALSE(log.Note("127.0.0.1", "b", t0 + std::chrono::seconds(10)));
  EXPECT_FALSE(log.Note("127.0.0.1", "c", t0 + std::chrono::seconds(59)));
  EXPECT_TRUE(log.Note("127.0.0.2", "d", t0 + std::chrono::seconds(59)));  // another peer
  EXPECT_EQ(log.Note("127.0.0.1", "e", t0 + std::chrono::seconds(60)).value_or(""),
            "arvo server: refused a request from 127.0.0.1: e (and 2 more since the last such line)");
  // Many peers: the table stays bounded and still logs once the intervals ran.
  for (int i = 0; i < 5000; ++i) std::ignore = log.Note("peer" + std::to_string(i), "x", t0 + std::chrono::minutes(2));
  EXPECT_TRUE(log.Note("peer-late", "x", t0 + std::chrono::minutes(4)));
}

}  // namespace
}  // namespace updagent::arvoserver::testing
