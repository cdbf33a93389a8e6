// Counts per state and searched enrolment details over a fixture set of packets.
#include <gtest/gtest.h>

#include <filesystem>

#include "ps_test_support.h"
#include "updagent/jsonkit/json.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

namespace fs = std::filesystem;
using testing::CapturedLog;
using testing::MetadataJson;
using testing::PacketFolders;

// Fixture set: EID stamp day, status, skipped, metadata's resident name, creation
// time and packet status.
struct FixturePacket {
  std::string eid;
  const char* status;
  bool skipped;
  const char* resident;
  const char* created;  // null: no creation time
  const char* pktStatus;
};

const std::vector<FixturePacket> kPackets = {
    {"1234567890123420261201100000", "approved", false, "Asha Rao", "2026-12-01T10:00:00Z", "approved"},
    {"1234567890123420261202100000", "synced", false, "Ravi", "2026-12-02T10:00:00Z", "approved"},
    {"1234567890123420261203100000", "synced", true, "Öla Ünal", "2026-12-03T10:00:00Z", "approved"},
    {"1234567890123420261204100000", "uploaded", false, "Meera", "2026-12-04T10:00:00Z", "approved"},
    {"1234567890123420261205100000", "uploaded", false, "Asha Rao", "2026-12-05T10:00:00Z", "rejected"},
    {"1234567890123420261206100000", "rejected", false, "Kiran", nullptr, "approved"},
};

class PacketSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& p : kPackets) {
      std::string extra = R"(,"residentName":")" + std::string(p.resident) + "\"";
      if (p.created) extra += R"(,"createTimestamp":")" + std::string(p.created) + "\"";
      folders_.Make(p.eid, {{"packetstatus.json", R"({"status":")" + std::string(p.status) + "\"}"},
                            {"metadata.json", MetadataJson(p.eid, extra, p.pktStatus)}});
      if (p.skipped) {
        testsupport::WriteAll(folders_.file(p.eid, "skip.json"), R"({"error":{"ShortName":"PacketZipNotFound"}})");
      }
    }
    ASSERT_FALSE(store_.scan(false, false));
  }
  std::vector<std::string> days(const std::string& key, std::vector<std::string> values) {
    std::vector<std::string> out;
    for (const auto& details : store_.GetEnrollmentDetails({key, std::move(values)})) out.push_back(details.EID.substr(20, 2));
    return out;
  }

  updagent::testsupport::TempDir dir_;
  PacketFolders folders_{dir_.path()};
  CapturedLog log_;
  PacketStore store_{dir_.path().string(), nullptr};
};

TEST_F(PacketSummaryTest, CountsEachStateAndSkippedPacketsApart) {
  auto summary = store_.GetPacketStatusWiseSummary();
  EXPECT_EQ(jsonkit::Marshal(summary).value(),
            R"({"ApprovedCount":1,"SyncedCount":1,"UploadedCount":2,"RejectedCount":1,"SkippedCount":1})");

  // The summary reads the files again: an unreadable status file counts nowhere
  // and leaves the packet without a status record.
  testsupport::WriteAll(folders_.file(kPackets[0].eid, "packetstatus.json"), "{oops");
  testsupport::WriteAll(folders_.file(kPackets[1].eid, "skip.json"), "{}");
  summary = store_.GetPacketStatusWiseSummary();
  EXPECT_EQ(summary.ApprovedCount, 0);
  EXPECT_EQ(summary.SyncedCount, 0);
  EXPECT_EQ(summary.SkippedCount, 2);
  EXPECT_EQ(store_.GetPacket(Eid(kPackets[0].eid)).first->Status(), "unknown");
  EXPECT_EQ(log_.Count({"EnrollmentDetailsWarnEvent", "error reading packet status file for eid " + kPackets[0].eid}), 1);
}

TEST_F(PacketSummaryTest, EachSearchKeyListsItsPacketsNewestFirst) {
  struct Case {
    std::string key;
    std::vector<std::string> values;
    std::vector<std::string> days;
  };
  const Case cases[] = {
      {"Status", {"UPLOADED"}, {"04"}},
      {"Status", {"approved", "Synced"}, {"03", "02", "01"}},
      {"Status", {"unknown"}, {}},
      {"IsSkipped", {}, {"03"}},
      {"ResidentName", {"asha rao"}, {"01"}},
      {"ResidentName", {"öla ünal"}, {"03"}},
      {"status", {"approved"}, {"06", "05", "04", "03", "02", "01"}},
      {"", {}, {"06", "05", "04", "03", "02", "01"}},
      {"CreationDate", {}, {"06", "05", "04", "03", "02", "01"}},
      {"CreationDate", {"2026-12-02T10:00:00Z"}, {"05", "04", "03"}},
      {"CreationDate", {"2026-12-01T17:00:00+05:30", "2026-12-04T10:00:00Z"}, {"03", "02"}},
      {"CreationDate", {"not a time"}, {"05", "04", "03", "02", "01"}},
      {"CreationDate", {"2026-12-01T00:00:00Z", "not a time"}, {}},
      {"CreationDate", {"2026-12-01T00:00:00Z", "2026-12-09T00:00:00Z", "x"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + (c.values.empty() ? "" : c.values[0]));
    EXPECT_EQ(days(c.key, c.values), c.days);
  }
  EXPECT_EQ(log_.Count({"EnrollmentDetailsWarnEvent", "to date error  "}), 1);
  EXPECT_EQ(log_.Count({"EnrollmentDetailsWarnEvent", " from date error  "}), 1);
}

TEST_F(PacketSummaryTest, DetailsCarryTheMetadataAndProcessingStatusAndSkipUnreadableMetadata) {
  apienrolmentstatus::PacketProcessingStatus processing;
  processing.PacketState = "REJECTED";
  processing.PacketStateDesc = "rejected at check";
  processing.HoldOrRejectReasonDesc = "bad photo";
  processing.RejectReason.SubRejectReason = std::vector<apienrolmentstatus::SubRejectReason>{{"1", "A"}, {"2", "B"}};
  ASSERT_FALSE(store_.GetPacket(Eid(kPackets[3].eid)).first->SetProcessingStatus(processing));
  fs::remove(folders_.file(kPackets[1].eid, "metadata.json"));

  auto details = store_.GetEnrollmentDetails({"Status", {"uploaded"}});
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(jsonkit::Marshal(details[0]).value(),
            R"({"Status":"uploaded","EID":"1234567890123420261204100000","IntroducerID":"","IntroducerName":"intro",)"
            R"("SupervisorID":"","OperatorID":"op7","OperatorName":"","ResidentName":"Meera","PacketType":"",)"
            R"("CreationDate":"2026-12-04T10:00:00Z","IsNRI":false,"IsBiometricsMandatory":false,"NPRNumber":"",)"
            R"("BiometricException":"","Amount":"","GSTCharged":"","TotalAmountCharged":"","AppointmentID":"",)"
            R"("IsPacketSkipped":false,"ProcessingState":"REJECTED","ProcessingStateDesc":"rejected at check",)"
            R"("RejectReasonDesc":"bad photo","SubRejectReasonDesc":"A,B","PacketVerifyType":""})");
  EXPECT_EQ(store_.GetEnrollmentDetails({}).size(), 5u);
  EXPECT_EQ(log_.Count({"EnrollmentDetailsWarnEvent", "error reading packet metadata for eid " + kPackets[1].eid}), 2);
}

TEST(PacketSummaryEmptyTest, AnEmptyStoreCountsNothingAndListsNothing) {
  CapturedLog log;
  updagent::testsupport::TempDir dir;
  PacketStore store(dir.path().string(), nullptr);
  EXPECT_EQ(jsonkit::Marshal(store.GetPacketStatusWiseSummary()).value(),
            R"({"ApprovedCount":0,"SyncedCount":0,"UploadedCount":0,"RejectedCount":0,"SkippedCount":0})");
  EXPECT_EQ(jsonkit::Marshal(store.GetEnrollmentDetails({})).value(), "[]");
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::ps
