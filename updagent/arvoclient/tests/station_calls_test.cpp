#include <gtest/gtest.h>

#include "client_fixture.h"
#include "updagent/networkmonitor/monitor.h"

namespace updagent::arvoclient {
namespace {

using namespace std::chrono_literals;
using testing::Reply;

TEST(ArvoClientTest, EndpointsAreTheBaseUrlFollowedByThePath) {
  ClientFixture f;
  auto slashed = f.Make(f.server.BaseUrl() + "/", {});
  f.server.Answer("//arvo/ping", Json(200, ""));
  EXPECT_FALSE(slashed->Ping());
  EXPECT_EQ(f.OnlyRequest().path, "//arvo/ping") << "nothing is normalised";

  auto bad = ArvoClient::New(f.http, "http://127.0.0.1:80x", {f.registration, f.version}, nullptr);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "error while parsing uploadURL: http://127.0.0.1:80x/kxp/packetupload ");
  EXPECT_TRUE(f.client->IsReady());
}

TEST(ArvoClientTest, IdentificationNeedsRegistrationVersionAndAllFiveParts) {
  struct Case {
    const char* name;
    std::function<void(FakeRegistration&, FakeVersion&)> setUp;
    std::string want;  // the header, or the error text
    bool ok;
  } cases[] = {
      {"complete", [](FakeRegistration&, FakeVersion&) {}, kIdentification, true},
      {"not registered", [](FakeRegistration& r, FakeVersion& v) { r.registered = false; v.error = Error("no file"); },
       "client not registered", false},
      {"version fails", [](FakeRegistration&, FakeVersion& v) { v.error = Error("open version: no such file"); },
       "open version: no such file", false},
      {"agency empty", [](FakeRegistration& r, FakeVersion&) { r.agencyId.clear(); },
       "invalid client identification: R1,,S1,1.2.3-45,M1", false},
      {"registrar and machine empty", [](FakeRegistration& r, FakeVersion&) { r.registrarId.clear(); r.machineCode.clear(); },
       "invalid client identification: ,A1,S1,1.2.3-45,", false},
  };
  for (const auto& c : cases) {
    ClientFixture f;
    c.setUp(*f.registration, *f.version);
    auto header = f.client->GetClientIdentificationHeader();
    EXPECT_EQ(header.ok(), c.ok) << c.name;
    EXPECT_EQ(header.ok() ? *header : header.error().Text(), c.want) << c.name;
  }
}

TEST(ArvoClientTest, MetadataQueryIsSortedAndSentWithoutIdentification) {
  ClientFixture f;
  f.registration->stationId = "";
  f.server.Answer(paths::kMetadata,
                  Json(200, R"({"metadata":{"indexUrl":"/r/i.caibx","chunkServerUrl":"/r/c","chunkDownloadWaitTime":"7"}})"));
  auto answer = f.client->GetMetadataResponse("1.2.3-44", "windows 10", "x86", "1.2.3-45-windows-32");
  ASSERT_TRUE(answer.ok()) << answer.error().Text();
  EXPECT_EQ(answer->Metadata.IndexServerURL, "/r/i.caibx");
  EXPECT_EQ(answer->Metadata.ChunkDownloadWaitTime, "7");
  auto seen = f.OnlyRequest();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.path, "/otaupdate/v2/metadata");
  EXPECT_EQ(seen.query,
            "agency_id=A1&host_arch=x86&host_os=windows+10&machine_code=M1&registrar_id=R1&saved_version=1.2.3-45"
            "&seed_index=1.2.3-44&station_id=&version=1.2.3-45-windows-32");
  for (const char* absent : {"X-Client-Identification", "X-Request-Id", "Accept", "Content-Type"}) {
    EXPECT_FALSE(seen.HasHeader(absent)) << absent;
  }
}

TEST(ArvoClientTest, MetadataStatusesFrom200To400AreRead) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;  // empty: success
  } cases[] = {
      {"400 with errors", Json(400, R"({"Error":["no release for station"]})"), ""},
      {"404", Json(404, "{}"), "error making metadata call, status code: 404 Not Found"},
      {"199", Json(199, "{}"), "error making metadata call, status code: 199 "},
      {"malformed", Json(200, "{]"), "error unmarshalling metadata call response body: "},
  };
  for (const auto& c : cases) {
    ClientFixture f;
    f.server.Answer(paths::kMetadata, c.reply);
    auto answer = f.client->GetMetadataResponse("s", "o", "a", "v");
    if (c.error.empty()) {
      ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error().Text();
      ASSERT_TRUE(answer->Error);
      EXPECT_EQ(*answer->Error, std::vector<std::string>{"no release for station"});
    } else {
      ASSERT_FALSE(answer.ok()) << c.name;
      EXPECT_TRUE(answer.error().Text().starts_with(c.error)) << c.name << ": " << answer.error().Text();
    }
  }
  ClientFixture f;
  auto refused = f.Unreachable()->GetMetadataResponse("s", "o", "a", "v");
  EXPECT_TRUE(refused.error().Text().starts_with(
      "error making metadata call: error occurred while making request to server, error: Get \""))
      << refused.error().Text();
  f.registration->registered = false;
  EXPECT_EQ(f.client->GetMetadataResponse("s", "o", "a", "v").error().Text(), "client not registered");
  EXPECT_TRUE(f.server.Requests().empty());
}

TEST(ArvoClientTest, StationReportSendsTheRecordWithIdentificationOnly) {
  ClientFixture f;
  f.server.Answer(paths::kStationInfo, {Json(200, "ignored"), Json(500, "")});
  apious::StationInfoRequest report;
  report.Os = "linux";
  report.Tpm.Present = true;
  EXPECT_FALSE(f.client->SendStationInfo(report));
  EXPECT_EQ(f.client->SendStationInfo(report).Text(), "Error with http call: 500 Internal Server Error");
  auto seen = f.server.RequestsTo(paths::kStationInfo);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].Header("X-Client-Identification"), kIdentification);
  for (const char* absent : {"X-Request-Id", "Accept", "Content-Type"}) EXPECT_FALSE(seen[0].HasHeader(absent)) << absent;
  EXPECT_EQ(seen[0].body,
            R"({"RegistrarId":"","EnrollmentAgencyId":"","StationId":"","ClientVersion":"","MachineCode":"","Os":"linux",)"
            R"("Platform":"","PlatformVersion":"","Architecture":"","Ram":"","CpuModel":"",)"
            R"("Tpm":{"Present":true,"Version":"","Manufacturer":""}})");

  EXPECT_TRUE(f.Unreachable()->SendStationInfo(report).Text().starts_with(
      "error reporting station info: error occurred while making request to server, error: "));
  f.registration->registered = false;
  EXPECT_EQ(f.client->SendStationInfo(report).Text(), "invalid client identification: client not registered");
}

TEST(ArvoClientTest, StationKeyAnswersByStatusAndDeclaredLength) {
  const std::string errorBody = R"({"error":{"shortName":"ErrKeyVersion","description":"unknown key version"}})";
  Reply chunked500 = Json(500, errorBody);
  chunked500.chunked = true;
  struct Case {
    const char* name;
    Reply reply;
    std::string error;  // empty: success
  } cases[] = {
      {"200", Json(200, R"({"clientVersion":"1.3","keyVersion":"2","key":"k","previousKeyVersion":"1",)"
                         R"("previousKey":"p","signature":"s"})"),
       ""},
      {"422", Json(422, errorBody),
       "business error received from server with shortname: ErrKeyVersion and description: unknown key version"},
      {"500 with body", Json(500, errorBody),
       "invalid status code from server: 500 with shortname: ErrKeyVersion and description: unknown key version"},
      {"500 empty", Json(500, ""), "invalid status code from server: 500"},
      {"500 chunked", chunked500, "invalid status code from server: 500"},
      {"200 malformed", Json(200, "{"), "invalid JSON"},
  };
  for (const auto& c : cases) {
    ClientFixture f;
    f.server.Answer(paths::kUpdateStationKey, c.reply);
    apisession::UpdateStationKey request{"1.3", "2", "AAEC", "1", "AAED"};
    auto answer = f.client->GetUpdatedStationKey(request);
    if (c.error.empty()) {
      ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error().Text();
      EXPECT_EQ(answer->Signature, "s");
      auto seen = f.OnlyRequest();
      EXPECT_EQ(seen.path, "/arvo/station/updatekey");
      EXPECT_EQ(seen.body,
                R"({"versionToBe":"1.3","keyVersion":"2","key":"AAEC","previousKeyVersion":"1","previousKey":"AAED"})");
      EXPECT_EQ(seen.Header("X-Client-Identification"), kIdentification);
      EXPECT_EQ(seen.Header("X-Request-Id").size(), 36u);
      EXPECT_FALSE(seen.HasHeader("Accept"));
      EXPECT_FALSE(seen.HasHeader("Content-Type"));
    } else {
      ASSERT_FALSE(answer.ok()) << c.name;
      EXPECT_TRUE(answer.error().Text().starts_with(c.error)) << c.name << ": " << answer.error().Text();
    }
  }
}

TEST(ArvoClientTest, PingSucceedsOnAnyAnswerAndTheMonitorCountsIt) {
  ClientFixture f;
  f.server.Answer(paths::kPing, Json(503, ""));
  for (int i = 0; i < 3; ++i) f.monitor->AddNewMetric({{}, {}, Error("down")});
  ASSERT_FALSE(f.client->IsOnline());
  EXPECT_FALSE(f.client->Ping());
  EXPECT_TRUE(f.client->IsOnline());
  auto seen = f.OnlyRequest();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.path, "/arvo/ping");
  EXPECT_EQ(seen.Header("X-Client-Identification"), kIdentification);
  EXPECT_EQ(seen.Header("X-Request-Id").size(), 36u);
  EXPECT_FALSE(seen.HasHeader("Accept"));

  auto refused = f.Unreachable()->Ping();
  EXPECT_TRUE(refused.IsCommunicationError());
  EXPECT_EQ(refused.ShortName(), "ErrPostRequest");
  EXPECT_EQ(refused.Error(), "error making ping call");
}

TEST(ArvoClientTest, GetInstanceMakesOneClientAndStartsTheMonitor) {
  testing::ArvoTestServer server;
  auto http = std::make_shared<customhttpclient::HttpClient>(customhttpclient::Options{});
  auto registration = std::make_shared<FakeRegistration>();
  auto version = std::make_shared<FakeVersion>();
  auto failed = ArvoClient::GetInstance(http, "http://bad host", {registration, version}, nullptr);
  ASSERT_FALSE(failed.ok());
  EXPECT_FALSE(networkmonitor::NwMonitor()) << "no monitor before a client exists";

  auto first = ArvoClient::GetInstance(http, server.BaseUrl(), {registration, version}, nullptr);
  ASSERT_TRUE(first.ok()) << first.error().Text();
  ASSERT_TRUE(networkmonitor::NwMonitor());
  EXPECT_TRUE((*first)->IsOnline());
  auto second = ArvoClient::GetInstance(nullptr, "http://other", {}, nullptr);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);

  // Its requests are recorded in the process's monitor; its ping is the monitor's pinger.
  server.Answer(paths::kPing, Json(200, ""));
  EXPECT_TRUE(networkmonitor::NwMonitor()->Ping().reqStatus.err.IsNil());
  EXPECT_EQ(server.RequestsTo(paths::kPing).size(), 1u);
}

}  // namespace
}  // namespace updagent::arvoclient
