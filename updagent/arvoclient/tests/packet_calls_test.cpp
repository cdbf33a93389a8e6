#include <gtest/gtest.h>

#include <thread>

#include "client_fixture.h"
#include "updagent/jsonkit/json.h"

namespace updagent::arvoclient {
namespace {

using namespace std::chrono_literals;
using apishared::ApiError;
using apishared::ApiErrorKind;
using testing::Reply;

// What a failed call must give: kind, short name, message, and whether the sent request id comes back.
struct Want {
  ApiErrorKind kind;
  std::string shortName;
  std::string message;
  bool idReturned;
};

void ExpectFailure(const ApiError& error, const std::string& requestId, const Want& want, const std::string& label) {
  EXPECT_EQ(error.Kind(), want.kind) << label;
  EXPECT_EQ(error.ShortName(), want.shortName) << label;
  EXPECT_EQ(error.Error(), want.message) << label;
  EXPECT_EQ(!requestId.empty(), want.idReturned) << label << ": id '" << requestId << "'";
}

apienrolment::EnrolmentPacketSyncRequest OnePacketBatch() {
  apienrolment::PacketSyncRequest packet;
  packet.Version = "2";
  packet.Metadata.Enrolment.Eid = "1234567890123420240301102030";
  packet.Metadata.Enrolment.ResidentName = "A<B>";
  packet.PacketSignature = "sig";
  return {{packet}};
}

TEST(PacketCallsTest, SyncSendsTheBareArrayWithItsHeaders) {
  ClientFixture f;
  f.server.Answer(paths::kSync, Json(200, R"({"packetResponses":[{"eid":"e1","status":"SUCCESS","errorMessage":""}]})"));
  auto batch = OnePacketBatch();
  auto result = f.client->Sync(batch);
  ASSERT_FALSE(result.error) << result.error.Error();
  ASSERT_TRUE(result.response && result.response->PacketResponses);
  EXPECT_EQ((*result.response->PacketResponses)[0].Status, "SUCCESS");
  auto seen = f.OnlyRequest();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/kxp/packetsync");
  EXPECT_EQ(seen.query, "");
  EXPECT_EQ(seen.body, "[" + *jsonkit::Marshal(batch.Packet[0]) + "]");
  EXPECT_NE(seen.body.find(R"(A\u003cB\u003e)"), std::string::npos);
  EXPECT_EQ(seen.Header("X-Client-Identification"), kIdentification);
  EXPECT_EQ(seen.Header("X-Request-Id"), result.requestId);
  EXPECT_EQ(seen.Header("Accept"), "application/json");
  EXPECT_EQ(seen.Header("Content-Type"), "application/json");
  EXPECT_FALSE(seen.HasHeader("X-Packet-Eid"));
}

TEST(PacketCallsTest, SyncAnswersBecomeTheirErrorKinds) {
  Reply cut = Json(200, std::string(200, ' ') + "{}");
  cut.cutBodyAfter = 20;
  struct Case {
    const char* name;
    Reply reply;
    Want want;
  } cases[] = {
      {"400", Json(400, "bad"), {ApiErrorKind::kValidation, "Validation", "error making sync call, status code: 400", true}},
      {"422", Json(422, R"({"shortname":"X"})"), {ApiErrorKind::kSystem, "System", "error making sync call, status code: 422", true}},
      {"500", Json(500, ""), {ApiErrorKind::kSystem, "System", "error making sync call, status code: 500", true}},
      {"503", Json(503, ""), {ApiErrorKind::kSystem, "System", "error making sync call, status code: 503", true}},
      {"malformed", Json(200, "<html>"),
       {ApiErrorKind::kCommunication, "ErrBadResponseBody",
        "error un marshalling response from sync call, response rec: <html>", true}},
      {"empty", Json(200, ""),
       {ApiErrorKind::kCommunication, "ErrBadResponseBody", "error un marshalling response from sync call, response rec: ",
        true}},
      {"broken off", cut,
       {ApiErrorKind::kCommunication, "ErrResponseBodyRead", "error while reading response body from sync call", true}},
  };
  for (const auto& c : cases) {
    ClientFixture f;
    f.server.Answer(paths::kSync, c.reply);
    auto result = f.client->Sync(OnePacketBatch());
    EXPECT_FALSE(result.response) << c.name;
    ExpectFailure(result.error, result.requestId, c.want, c.name);
  }
  ClientFixture f;
  f.server.Answer(paths::kSync, Json(200, "null"));
  auto empty = f.client->Sync(OnePacketBatch());
  ASSERT_FALSE(empty.error);
  ASSERT_TRUE(empty.response);
  EXPECT_FALSE(empty.response->PacketResponses);
}

TEST(PacketCallsTest, TransportFailuresAreCommunicationErrors) {
  ClientFixture f({300ms, 300ms});
  f.server.Answer(paths::kSync, testing::SlowReply(3000ms));
  f.server.Answer(paths::kStatusFrom, testing::SlowReply(3000ms));
  auto late = f.client->Sync(OnePacketBatch());
  ExpectFailure(late.error, late.requestId,
                {ApiErrorKind::kCommunication, "ErrPostRequest", "error while making sync call", true}, "sync timeout");
  EXPECT_TRUE(late.error.NestedError().Text().starts_with("error occurred while making request to server, error: "));
  auto lateStatus = f.client->GetPacketStatusFrom(std::nullopt, "");
  ExpectFailure(lateStatus.error, lateStatus.requestId,
                {ApiErrorKind::kCommunication, "ErrPostRequest", "error making fetch status call", false},
                "status timeout");

  auto refused = f.Unreachable();
  auto sync = refused->Sync(OnePacketBatch());
  ExpectFailure(sync.error, sync.requestId,
                {ApiErrorKind::kCommunication, "ErrPostRequest", "error while making sync call", true}, "sync refused");
  auto remediate = refused->Remediate();
  ExpectFailure(remediate.error, remediate.requestId,
                {ApiErrorKind::kCommunication, "ErrPostRequest", "error making remediate call", false},
                "remediate refused");
  auto skip = refused->ReportSkippedPackets({});
  ExpectFailure(skip.error, skip.requestId,
                {ApiErrorKind::kCommunication, "ErrPostRequest", "error making report skip packet call", false},
                "skip refused");
  auto status = refused->GetPacketStatusByEids({});
  ExpectFailure(status.error, status.requestId,
                {ApiErrorKind::kCommunication, "ErrPostRequest", "error making fetch status call", false},
                "status refused");
}

TEST(PacketCallsTest, StatusRequestsCarryAllThreeKeys) {
  ClientFixture f;
  f.server.Answer(paths::kStatusFrom, Json(200, R"({"enrolmentStatuses":[]})"));
  f.server.Answer(paths::kStatusByEids, Json(200, R"({"enrolmentStatuses":null,"nextEid":"x"})"));
  auto start = f.client->GetPacketStatusFrom(std::nullopt, std::string(28, '0'));
  ASSERT_FALSE(start.error) << start.error.Error();
  auto from = format::Time::FromUnix(1717000000, 250000000, 19800);
  ASSERT_FALSE(f.client->GetPacketStatusFrom(from, "1234567890123420240301102030").error);
  TextEid e1("e1"), e2("e2"), e3("e3");
  auto byEids = f.client->GetPacketStatusByEids({&e3, &e1, &e2});
  ASSERT_FALSE(byEids.error);
  EXPECT_EQ(byEids.response->NextEid, "x");
  ASSERT_FALSE(f.client->GetPacketStatusByEids({}).error);

  auto changes = f.server.RequestsTo(paths::kStatusFrom);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].body, R"({"fromTime":null,"fromEid":"","statusEids":null})");
  EXPECT_EQ(changes[1].body,
            R"({"fromTime":"2024-05-29T21:56:40.25+05:30","fromEid":"1234567890123420240301102030","statusEids":null})");
  auto listed = f.server.RequestsTo(paths::kStatusByEids);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].body, R"({"fromTime":null,"fromEid":"","statusEids":["e3","e1","e2"]})");
  EXPECT_EQ(listed[1].body, R"({"fromTime":null,"fromEid":"","statusEids":[]})");
  for (const auto& seen : {changes[0], listed[0]}) {
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.Header("X-Client-Identification"), kIdentification);
    EXPECT_EQ(seen.Header("Accept"), "application/json");
    EXPECT_EQ(seen.Header("X-Request-Id").size(), 36u);
  }
  EXPECT_EQ(listed[0].Header("X-Request-Id"), byEids.requestId);
}

TEST(PacketCallsTest, StatusAnswersBecomeTheirErrorKinds) {
  struct Case {
    const char* name;
    Reply reply;
    Want want;
  } cases[] = {
      {"400", Json(400, ""), {ApiErrorKind::kValidation, "Validation", "error making fetch status call, status code: 400", true}},
      {"422 verdict", Json(422, R"({"shortname": "S1", "message": "M1"})"), {ApiErrorKind::kBusiness, "S1", "M1", true}},
      {"422 unreadable", Json(422, "oops"),
       {ApiErrorKind::kCommunication, "ErrBadResponseBody",
        "error un marshalling while fetch status response, status code: 422", true}},
      {"500", Json(500, "{}"), {ApiErrorKind::kSystem, "System", "error making fetch status call, status code: 500", true}},
      {"404", Json(404, ""), {ApiErrorKind::kSystem, "System", "error making fetch status call, status code: 404", true}},
      {"200 unreadable", Json(200, "[1,"),
       {ApiErrorKind::kCommunication, "ErrBadResponseBody", "error un marshalling while fetch status response", true}},
  };
  for (const auto& c : cases) {
    ClientFixture f;
    f.server.Answer(paths::kStatusFrom, c.reply);
    auto result = f.client->GetPacketStatusFrom(std::nullopt, "");
    EXPECT_FALSE(result.response) << c.name;
    ExpectFailure(result.error, result.requestId, c.want, c.name);
  }
}

TEST(PacketCallsTest, RemediateIsAPlainGet) {
  ClientFixture f;
  f.server.Answer(paths::kRemediate, Json(200, R"({"resync":["a"],"reupload":["b","c"]})"));
  auto result = f.client->Remediate();
  ASSERT_FALSE(result.error) << result.error.Error();
  EXPECT_EQ(*result.response->ReUploadEids, (std::vector<std::string>{"b", "c"}));
  auto seen = f.OnlyRequest();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.path, "/arvo/enrolment/v2/remediate");
  EXPECT_EQ(seen.query, "");
  EXPECT_EQ(seen.Header("X-Request-Id"), result.requestId);
  EXPECT_EQ(seen.Header("Accept"), "application/json");
  EXPECT_FALSE(seen.HasHeader("Content-Type"));

  struct Case {
    const char* name;
    Reply reply;
    Want want;
  } cases[] = {
      {"400", Json(400, ""), {ApiErrorKind::kValidation, "Validation", "error making remediate call, status code: 400", true}},
      {"500", Json(500, ""), {ApiErrorKind::kSystem, "System", "error making remediate call, status code: 500", true}},
      {"unreadable", Json(200, "{"),
       {ApiErrorKind::kCommunication, "ErrBadResponseBody", "error un marshalling remediate response", true}},
  };
  for (const auto& c : cases) {
    ClientFixture g;
    g.server.Answer(paths::kRemediate, c.reply);
    auto failed = g.client->Remediate();
    ExpectFailure(failed.error, failed.requestId, c.want, c.name);
  }
}

TEST(PacketCallsTest, SkippedPacketsReportSendsTheListAndReadsOnlyTheStatus) {
  ClientFixture f;
  f.server.Answer(paths::kSkipPacket, {Json(200, "not json at all"), Json(400, ""), Json(502, "")});
  std::vector<apienrolment::SkippedEid> skipped{{"e1", "PacketZipNotFound", "open e1.zip: gone"}};
  auto ok = f.client->ReportSkippedPackets(skipped);
  EXPECT_FALSE(ok.error);
  EXPECT_EQ(ok.requestId.size(), 36u);
  auto bad = f.client->ReportSkippedPackets(skipped);
  ExpectFailure(bad.error, bad.requestId,
                {ApiErrorKind::kValidation, "Validation", "error making report skip packet call, status code: 400", true},
                "400");
  auto down = f.client->ReportSkippedPackets(skipped);
  ExpectFailure(down.error, down.requestId,
                {ApiErrorKind::kSystem, "System", "error making report skip packet call, status code: 502", true}, "502");
  auto seen = f.server.RequestsTo(paths::kSkipPacket);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].body, R"({"skippedEids":[{"eid":"e1","shortname":"PacketZipNotFound","nestedErr":"open e1.zip: gone"}]})");
  EXPECT_EQ(seen[0].Header("X-Request-Id"), ok.requestId);
  EXPECT_FALSE(seen[0].HasHeader("Content-Type"));
}

TEST(PacketCallsTest, UnregisteredStationSendsNothing) {
  ClientFixture f;
  f.registration->registered = false;
  format::Time before = f.monitor->LastUpdatedTime();
  const Want want{ApiErrorKind::kCommunication, "ErrInvalidClientIdentification", "invalid client identification", false};
  auto sync = f.client->Sync(OnePacketBatch());
  ExpectFailure(sync.error, sync.requestId, want, "sync");
  EXPECT_EQ(sync.error.NestedError().Text(), "client not registered");
  auto status = f.client->GetPacketStatusFrom(std::nullopt, "");
  ExpectFailure(status.error, status.requestId, want, "status");
  auto remediate = f.client->Remediate();
  ExpectFailure(remediate.error, remediate.requestId, want, "remediate");
  auto skip = f.client->ReportSkippedPackets({});
  ExpectFailure(skip.error, skip.requestId, want, "skip");
  ApiError ping = f.client->Ping();
  EXPECT_EQ(ping.ShortName(), "ErrInvalidClientIdentification");
  EXPECT_EQ(ping.Error(), "invalid client identification");
  EXPECT_TRUE(f.server.Requests().empty());
  EXPECT_EQ(f.monitor->LastUpdatedTime(), before) << "nothing was recorded";
}

TEST(PacketCallsTest, LineBreaksInRegistrationDataAreRefusedAsValidation) {
  ClientFixture f;
  f.registration->machineCode = "M1\r\nX-Injected: yes";
  auto sync = f.client->Sync(OnePacketBatch());
  EXPECT_TRUE(sync.error.IsValidationError());
  EXPECT_EQ(sync.error.ShortName(), "Validation");
  EXPECT_TRUE(sync.requestId.empty());
  EXPECT_EQ(f.client->Ping().ShortName(), "Validation");
  auto status = f.client->GetPacketStatusFrom(std::nullopt, "");
  EXPECT_EQ(status.error.ShortName(), "Validation");
  Error station = f.client->SendStationInfo({});
  EXPECT_EQ(station.ShortName(), "Validation");
  EXPECT_TRUE(f.server.Requests().empty());
}

TEST(PacketCallsTest, CallsRunSideBySide) {
  ClientFixture f;
  f.server.Answer(paths::kSync, Json(200, R"({"packetResponses":[]})"));
  f.server.Answer(paths::kStatusByEids, Json(200, R"({"enrolmentStatuses":[]})"));
  f.server.Answer(paths::kRemediate, Json(500, ""));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        if (f.client->Sync(OnePacketBatch()).error) ++failures;
        if (f.client->GetPacketStatusByEids({}).error) ++failures;
        if (!f.client->Remediate().error.IsSystemError()) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(f.server.Requests().size(), 60u);
  EXPECT_TRUE(f.client->IsOnline());
}

}  // namespace
}  // namespace updagent::arvoclient
