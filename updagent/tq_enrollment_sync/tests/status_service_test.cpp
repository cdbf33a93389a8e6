#include "updagent/tq_enrollment_sync/process/status_service.h"

#include "packet_service_fixture.h"

namespace updagent::tq_enrollment_sync::process::testing {
namespace {

using arvoclient::paths::kRemediate;
using arvoclient::paths::kSkipPacket;
using arvoclient::paths::kStatusByEids;
using arvoclient::paths::kStatusFrom;

std::string StatusEntry(const std::string& eid, const std::string& state) {
  return R"({"eid":")" + eid + R"(","processingStatus":{"packetState":")" + state +
         R"(","timestamp":"2026-02-01T10:00:00Z"}})";
}

std::string Page(const std::vector<std::string>& entries, const std::string& nextTime, const std::string& nextEid) {
  std::string body = R"({"enrolmentStatuses":[)";
  for (std::size_t i = 0; i < entries.size(); ++i) body += (i ? "," : "") + entries[i];
  body += "]";
  if (!nextTime.empty()) body += R"(,"nextTime":")" + nextTime + "\"";
  if (!nextEid.empty()) body += R"(,"nextEid":")" + nextEid + "\"";
  return body + "}";
}

const std::string kZero(ps::kZeroEid);

class StatusServiceTest : public ::testing::Test, public ServiceFixture {
 protected:
  config::EnvConfig conf;
  PacketStatusService Service() { return PacketStatusService(*store, net.client, conf, net.registration); }
  void QuietServer() {
    net.server.Answer(kStatusFrom, Json(200, Page({}, "", kZero)));
    net.server.Answer(kRemediate, Json(200, R"({"resync":null,"reupload":null})"));
    net.server.Answer(kSkipPacket, Json(200, "{}"));
  }
};

TEST_F(StatusServiceTest, PagesOfChangesAreFollowedAndStoredThenHousekeepingRuns) {
  MakePackets(3, "uploaded");
  OpenStore();
  QuietServer();
  net.server.Answer(kStatusFrom, {Json(200, Page({StatusEntry(EidAt(0), "COMPLETED")}, "2026-02-01T10:00:00Z", EidAt(0))),
                                  Json(200, Page({StatusEntry(EidAt(1), "REJECTED"), StatusEntry(EidAt(9), "X")},
                                                 "2026-02-01T11:00:00Z", EidAt(1))),
                                  Json(200, Page({StatusEntry(EidAt(2), "HOLD")}, "2026-02-01T11:00:00Z", EidAt(1)))});
  const std::string unknown = "12345678901234" "20990101000000";
  net.server.Answer(kRemediate, Json(200, R"({"resync":[],"reupload":[")" + EidAt(1) + R"(",")" + unknown + R"("]})"));
  ScriptedSleeper sleeper;
  sleeper.budget = 3;
  Service().Start(sleeper.Get());

  EXPECT_EQ(sleeper.Seconds(), (std::vector<long>{15, 15, 1800}));
  auto pages = net.server.RequestsTo(kStatusFrom);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_NE(pages[0].body.find(R"("fromTime":null,"fromEid":"")"), std::string::npos) << "zero EID, no time";
  EXPECT_NE(pages[1].body.find(EidAt(0)), std::string::npos);
  EXPECT_NE(pages[2].body.find(EidAt(1)), std::string::npos);
  for (auto [i, state] : {std::pair{0, "COMPLETED"}, {1, "REJECTED"}, {2, "HOLD"}}) {
    auto processing = store->GetPacket(ps::Eid(EidAt(i))).first->ProcessingStatus();
    ASSERT_TRUE(processing.has_value());
    EXPECT_EQ(processing->PacketState, state);
  }
  EXPECT_EQ(log.Count({"PacketStatusFromErrorEvent", "packet not found", EidAt(9)}), 1);

  auto due = store->PacketsForUpload(ps::ZeroEid(), 10);
  ASSERT_EQ(due.size(), 1u) << "the re-upload request makes the packet due again";
  EXPECT_EQ(due[0]->Eid().String(), EidAt(1));
  auto reports = net.server.RequestsTo(kSkipPacket);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].body.find(R"({"eid":")" + unknown +
                                 R"(","shortname":"PacketMissingFromClient","nestedErr":"packet not found in packets-auto folder"})"),
            std::string::npos)
      << reports[0].body;
}

TEST_F(StatusServiceTest, HousekeepingRunsInTheFirstIdleCycleAndEveryFourth) {
  MakePackets(1, "uploaded");
  OpenStore();
  QuietServer();
  conf.PacketStatusDelayInMin = 5;
  ScriptedSleeper sleeper;
  sleeper.budget = 6;
  Service().Start(sleeper.Get());

  EXPECT_EQ(sleeper.Seconds(), std::vector<long>(6, 300));
  EXPECT_EQ(net.server.RequestsTo(kStatusFrom).size(), 6u);
  EXPECT_EQ(net.server.RequestsTo(kRemediate).size(), 2u);
  EXPECT_EQ(net.server.RequestsTo(kSkipPacket).size(), 2u) << "the report is sent even when empty";
}

TEST_F(StatusServiceTest, AnswerWithoutCursorCountsAsAnotherPage) {
  MakePackets(1, "uploaded");
  OpenStore();
  QuietServer();
  net.server.Answer(kStatusFrom, {Json(200, Page({}, "", "")), Json(200, Page({}, "", ""))});
  ScriptedSleeper sleeper;
  sleeper.budget = 2;
  Service().Start(sleeper.Get());

  EXPECT_EQ(sleeper.Seconds(), (std::vector<long>{15, 1800}));
  auto pages = net.server.RequestsTo(kStatusFrom);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[1].body.find(R"("fromTime":null,"fromEid":"")"), std::string::npos) << pages[1].body;
}

TEST_F(StatusServiceTest, StatusesByEidsAreAskedInBatchesAndUnansweredOnesMarkedChecked) {
  MakePackets(5, "uploaded");
  const auto later = format::Time::Now().Add(std::chrono::hours(72));
  OpenStore({nullptr, [later] { return later; }, {}});
  QuietServer();
  conf.Api.MaxAllowedStatusEidsCount = 3;
  conf.PacketStatusDelayInMin = 1;
  net.server.Answer(kStatusByEids,
                    {Json(200, Page({StatusEntry(EidAt(0), "COMPLETED")}, "", "")), Json(500, "{}")});
  ScriptedSleeper sleeper;
  sleeper.budget = 5;  // housekeeping in idle cycles 0 and 4
  Service().Start(sleeper.Get());

  auto asked = net.server.RequestsTo(kStatusByEids);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].body.find(EidAt(2)), std::string::npos);
  EXPECT_EQ(asked[0].body.find(EidAt(3)), std::string::npos) << "at most the configured number of EIDs";
  EXPECT_NE(asked[1].body.find(EidAt(3)), std::string::npos) << "the next request starts after the last EID";
  EXPECT_EQ(store->GetPacket(ps::Eid(EidAt(0))).first->ProcessingStatus()->PacketState, "COMPLETED");
  EXPECT_EQ(log.Count({"PacketStatusByEidsErrorEvent", "error fetching statusByEids"}), 1);
}

TEST(StatusCursorTest, NextPageDecision) {
  const auto t1 = format::Time::FromUnix(100, 0);
  const auto t1Elsewhere = format::Time::FromUnix(100, 0, 3600);
  const auto t2 = format::Time::FromUnix(200, 0);
  struct Case {
    std::string next, cursor;
    std::optional<format::Time> nextTime, cursorTime;
    bool expected;
  } cases[] = {
      {"a", "a", std::nullopt, std::nullopt, false}, {"a", "b", std::nullopt, std::nullopt, true},
      {"a", "a", t1, t1Elsewhere, false},              {"a", "a", t1, t2, true},
      {"a", "a", t1, std::nullopt, true},              {"a", "a", std::nullopt, t1, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shouldQueryNextPage(c.next, c.cursor, c.nextTime, c.cursorTime), c.expected)
        << c.next << " " << c.cursor << " " << TimeText(c.nextTime) << " / " << TimeText(c.cursorTime);
  }
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::process::testing
