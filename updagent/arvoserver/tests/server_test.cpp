// The route table and what every handler does alike: methods, paths, bodies,
// content type, listening.
#include <arpa/inet.h>
#include <ifaddrs.h>

#include "server_fixture.h"

namespace updagent::arvoserver::testing {
namespace {

struct RouteCase {
  std::string path;
  std::string wrongMethodLine;  // with %s for the method
};

const std::vector<RouteCase>& AllRoutes() {
  static const std::vector<RouteCase> routes = {
      {"/updagent/ping", "arvo server: invalid request method: %s"},
      {"/updagent/uploadactivity", "arvo server: invalid request method: %s"},
      {"/updagent/registration", "invalid registration method: %s"},
      {"/updagent/deregistration", "invalid de registration method type: %s"},
      {"/updagent/operatordetails", "invalid operator details method: %s"},
      {"/updagent/operatordetails/batch", "invalid operator details method: %s"},
      {"/updagent/station/gps", "arvo server: invalid request method: %s"},
      {"/updagent/station/scanner", "arvo server: invalid request method: %s"},
      {"/updagent/packet/metadata/v2", ""},
      {"/updagent/lastpacket/signature", "arvo server: invalid request method: %s"},
      {"/updagent/station/localisation", "arvo server: invalid request method: %s"},
      {"/updagent/station/printvarnal", "arvo server: invalid request method: %s"},
      {"/updagent/station/enrolment", "arvo server: invalid request method: %s"},
      {"/updagent/station/settings", "arvo server: invalid request method: %s"},
      {"/updagent/station/charges", "arvo server: invalid request method: %s"},
      {"/updagent/station/checksum", "arvo server: invalid request method: %s"},
      {"/updagent/packetstatus/summary", "arvo packet wise summary server: invalid request method: %s"},
      {"/updagent/enrollment/details", "arvo enrollment details server: invalid request method: %s"},
  };
  return routes;
}

std::string WithMethod(std::string line, const std::string& method) {
  return line.replace(line.find("%s"), 2, method);
}

TEST_F(ServerTest, RoutesAreRegisteredInTheirOrder) {
  auto routes = server_->Routes();
  ASSERT_EQ(routes.size(), AllRoutes().size());
  for (std::size_t i = 0; i < routes.size(); ++i) EXPECT_EQ(routes[i].path, AllRoutes()[i].path);
}

TEST_F(ServerTest, AWrongMethodGets400AnEmptyBodyAndOneErrorLineExceptOnTheMetadataRoute) {
  for (const auto& route : AllRoutes()) {
    for (const std::string method : {"get", "HEAD", "PUT", "DELETE", "OPTIONS", "PATCH", "TRACE"}) {
      if (method == "DELETE" && route.path == "/updagent/deregistration") continue;
      SCOPED_TRACE(method + " " + route.path);
      ServiceLog().Clear();
      RawAnswer answer = Raw(method, route.path, "{}");
      EXPECT_EQ(answer.body, "");
      if (route.wrongMethodLine.empty()) {
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(LoggedLines().empty());
      } else {
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(LoggedLines(), (std::vector<LogLine>{{"error", WithMethod(route.wrongMethodLine, method)}}));
      }
    }
  }
}

TEST_F(ServerTest, PathsThatAreInNoRowGet404AndUncleanPathsARedirect) {
  struct Case {
    std::string target;
    int status;
    std::string location;
  };
  const std::vector<Case> cases = {
      {"/updagent/ping/", 404, ""},
      {"/updagent/PING", 404, ""},
      {"/updagent", 404, ""},
      {"/", 404, ""},
      {"/updagent//ping", 301, "/updagent/ping"},
      {"/updagent/./ping", 301, "/updagent/ping"},
      {"/updagent/x/../ping?a=1", 301, "/updagent/ping?a=1"},
      {"/updagent/ping/.", 301, "/updagent/ping"},
      {"/updagent/./ping/", 301, "/updagent/ping/"},
      {"/../updagent/ping", 301, "/updagent/ping"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    RawAnswer answer = Raw("GET", c.target);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 404) {
      EXPECT_EQ(answer.body, "404 page not found\n");
    } else {
      EXPECT_NE((answer.head + "\r\n").find("\r\nLocation: " + c.location + "\r\n"), std::string::npos) << answer.head;
    }
  }
  EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(ServerTest, BodiesThatDoNotDecodeGet400WithTheRoutesLine) {
  const std::vector<std::string> bodies = {"", "   ", "{", "[1]", "\"text\"", "{\"speed\": 1.5}", "{\"speed\": \"1\"}",
                                           "{\"speed\": 3000000000}", "{\"latitude\": 1e39}", "{} {}", "1e400"};
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    ServiceLog().Clear();
    RawAnswer answer = Raw("POST", "/updagent/station/gps", body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "");
    auto lines = LoggedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "error");
    EXPECT_TRUE(lines[0].message.starts_with("error unmarshaling gps info request body: ")) << lines[0].message;
  }
  EXPECT_FALSE(std::filesystem::exists(Data("station/gps.json")));
}

TEST_F(ServerTest, KeysAreMatchedWithoutRegardToCaseAndUnknownKeysAreIgnored) {
  auto posted = Post("/updagent/station/charges", R"({"GSTTOBEAPPLIED": 18.5, "unknown": [1, {"x": null}]})");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  auto read = Get("/updagent/station/charges");
  ASSERT_TRUE(read);
  EXPECT_EQ(nlohmann::json::parse(read->body)["gstToBeApplied"], 18.5);
}

TEST_F(ServerTest, AnswersAreDeclaredAsTextAndEmptyAnswersCarryNoType) {
  auto read = Get("/updagent/station/gps");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  auto posted = Post("/updagent/station/gps", "{}");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->body, "");
  EXPECT_FALSE(posted->has_header("Content-Type"));
}

TEST_F(ServerTest, TwoPostsAtOnceToOneRouteBothSucceedAndOneRecordIsStoredWhole) {
  const std::string first = R"({"last_scanner":"AAAA","last_mode":"one"})";
  const std::string second = R"({"last_scanner":"BBBB","last_mode":"two"})";
  for (int round = 0; round < 20; ++round) {
    int statuses[2] = {0, 0};
    {
      std::jthread a([&] { statuses[0] = httplib::Client("127.0.0.1", port_).Post("/updagent/station/scanner", first, "application/json")->status; });
      std::jthread b([&] { statuses[1] = httplib::Client("127.0.0.1", port_).Post("/updagent/station/scanner", second, "application/json")->status; });
    }
    EXPECT_EQ(statuses[0], 200);
    EXPECT_EQ(statuses[1], 200);
    auto read = Get("/updagent/station/scanner");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->body == R"({"last_scanner":"AAAA","last_mode":"one"})" ||
                read->body == R"({"last_scanner":"BBBB","last_mode":"two"})")
        << read->body;
  }
}

TEST_F(ServerTest, APortInUseFailsStartWithOneErrorLineNamingPortAndCause) {
  ArvoServer::Options options;
  options.port = port_;
  ArvoServer second(station_->Registration(), station_->OperatorDetails(), station_->Station(), station_->Packets(),
                    options);
  Error error = second.Start();
  ASSERT_TRUE(error);
  EXPECT_EQ(second.WaitUntilListening(), 0);
  const std::string expected = "arvo server: listen failed on port: " + std::to_string(port_) +
                               " with err: listen tcp localhost:" + std::to_string(port_) +
                               ": bind: Address already in use";
  EXPECT_EQ(LoggedLines(), (std::vector<LogLine>{{"error", expected}}));
  EXPECT_EQ(error.Text(), "listen tcp localhost:" + std::to_string(port_) + ": bind: Address already in use");
}

TEST_F(ServerTest, StopEndsStartAtAnyMoment) {
  for (int round = 0; round < 40; ++round) {
    ArvoServer::Options options;
    options.port = 0;
    ArvoServer server(station_->Registration(), station_->OperatorDetails(), station_->Station(), station_->Packets(),
                      options);
    Error error;
    std::jthread serving([&] { error = server.Start(); });
    if (round % 2) server.WaitUntilListening();
    server.Stop();
    serving.join();
    EXPECT_FALSE(error) << error.Text();
  }
}

TEST_F(ServerTest, TheServerIsReachableOnLoopbackOnly) {
  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(::getifaddrs(&interfaces), 0);
  int outside = 0;
  for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    auto address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
    if ((ntohl(address.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    httplib::Client client(text, port_);
    client.set_connection_timeout(1);
    EXPECT_FALSE(client.Get("/updagent/station/gps")) << "answered on " << text;
    ++outside;
  }
  ::freeifaddrs(interfaces);
  if (outside == 0) GTEST_SKIP() << "no address outside loopback on this machine";
}

}  // namespace
}  // namespace updagent::arvoserver::testing
