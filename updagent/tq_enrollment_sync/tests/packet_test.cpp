#include "updagent/tq_enrollment_sync/ps/packet.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fault_file_system.h"
#include "ps_test_support.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

namespace fs = std::filesystem;
using testing::CapturedLog;
using testing::FaultFileSystem;
using testing::PacketFolders;

const std::string kPacketEid = "1234567890123420261216101500";

class PacketTest : public ::testing::Test {
 protected:
  PacketTest() { restart(); }
  // A new store over the same folders, as after a restart of the service.
  void restart() {
    store_ = std::make_unique<PacketStore>(dir_.path().string(), nullptr,
                                           PacketStore::Options{faults_, [this] { return now_; }, {}});
  }
  PacketPtr load(const std::string& eid = kPacketEid) { return Packet::Load(Eid(eid), store_.get()); }

  updagent::testsupport::TempDir dir_;
  PacketFolders folders_{dir_.path()};
  CapturedLog log_;
  std::shared_ptr<FaultFileSystem> faults_ = std::make_shared<FaultFileSystem>();
  format::Time now_ = *format::Time::ParseRFC3339("2026-12-16T10:15:00Z");
  std::unique_ptr<PacketStore> store_;
};

TEST_F(PacketTest, LoadingAFolderWithoutStatusFileWritesApprovedAndEndsASkip) {
  folders_.Make(kPacketEid, {{"skip.json", R"({"error":{"ShortName":"PacketZipNotFound","NestedErr":"x"}})"}});
  auto packet = load();
  EXPECT_EQ(folders_.Read(kPacketEid, "packetstatus.json"), R"({"status":"approved","syncError":""})");
  EXPECT_FALSE(folders_.Exists(kPacketEid, "skip.json"));
  EXPECT_FALSE(packet->IsSkipped());
  EXPECT_EQ(packet->Status(), "approved");
  EXPECT_EQ(log_.Count({"PacketStoreWarnEvent", "error reading status file for packet " + kPacketEid +
                                                    ": ErrNoPacketStatusFile,error reading packet packetstatus file"}),
            1);
}

TEST_F(PacketTest, StatusFilesLoadAsTheirKeysSay) {
  struct Case {
    std::string file;
    const char* status;
    const char* syncError;
    bool processing;
    bool rewritten;
  };
  const Case cases[] = {
      {R"({"status":"synced"})", "synced", "", false, false},
      {R"({"Status":"uploaded"})", "uploaded", "", false, false},
      {R"({"syncError":"late"})", "unknown", "late", false, false},
      {R"({"status":"rejected","syncError":"e","processing":{"packetState":"HOLD"}})", "rejected", "e", true, false},
      {R"({"status":"someday"})", "someday", "", false, false},
      {"not json", "approved", "", false, true},
      {R"({"status":5})", "approved", "", false, true},
      {R"({"status":"synced","x":1e999})", "approved", "", false, true},  // the parser throws on this one
      {"", "approved", "", false, true},
      {std::string(100000, '['), "approved", "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 40));
    fs::remove_all(folders_.folder(kPacketEid));
    folders_.Make(kPacketEid, {{"packetstatus.json", c.file}});
    auto packet = load();
    EXPECT_EQ(packet->Status(), c.status);
    EXPECT_EQ(packet->ProcessingStatus().has_value(), c.processing);
    EXPECT_EQ(folders_.Read(kPacketEid, "packetstatus.json") != c.file, c.rewritten);
    EXPECT_FALSE(packet->LastModified().IsZero());
  }
  auto unknown = store_->GetPacket(Eid(kPacketEid));
  EXPECT_FALSE(unknown.second) << "loading alone puts nothing in the store";
}

TEST_F(PacketTest, TransitionsPersistAcrossARestart) {
  folders_.Make(kPacketEid);
  auto packet = load();
  ASSERT_FALSE(packet->SetStatusAsSynced("server said hi"));
  apienrolmentstatus::PacketProcessingStatus processing;
  processing.PacketState = "COMPLETED";
  processing.RejectReason.SubRejectReason = std::vector<apienrolmentstatus::SubRejectReason>{{"c1", "A"}};
  processing.Timestamp = *format::Time::ParseRFC3339("2026-12-17T01:02:03.5Z");
  ASSERT_FALSE(packet->SetProcessingStatus(processing));
  ASSERT_FALSE(packet->SetStatusAsSynced("again"));
  EXPECT_EQ(folders_.Read(kPacketEid, "packetstatus.json"),
            R"({"status":"synced","syncError":"again","processing":{"packetState":"COMPLETED","packetStateDesc":"",)"
            R"("holdOrRejectReasonCode":"","holdOrRejectReasonDesc":"","rejectReason":{"code":"","description":"",)"
            R"("subRejectReason":[{"code":"c1","description":"A"}]},"timestamp":"2026-12-17T01:02:03.5Z"}})");
  ASSERT_FALSE(packet->SetStatusAsUploaded());
  restart();
  auto reloaded = load();
  EXPECT_EQ(reloaded->Status(), "uploaded");
  ASSERT_TRUE(reloaded->ProcessingStatus());
  EXPECT_EQ(reloaded->ProcessingStatus()->Timestamp, processing.Timestamp);
  EXPECT_TRUE(reloaded->IsProcessingComplete());
  EXPECT_EQ(folders_.Read(kPacketEid, "packetstatus.json").find("\"syncError\":\"again\""), 21u);
  ASSERT_FALSE(reloaded->SetStatusAsApproved());
  restart();
  EXPECT_EQ(load()->Status(), "approved");
  EXPECT_TRUE(load()->ProcessingStatus()) << "re-approval keeps the processing status";
}

TEST_F(PacketTest, EachSkipReasonPersistsUntilReApproval) {
  const std::string_view reasons[] = {
      ErrorUnmarshallingPacketMetadataDuringSync, PacketMetadataNotFoundDuringSync, InvalidEidInMetadata,
      ErrorUnmarshallingPacketMetadataDuringUpload, PacketMetadataNotFoundDuringUpload, LocalPacketHashMismatch,
      PacketZipNotFound, MaxUploadRetryCountExceeded, PacketMissingFromClient};
  for (auto reason : reasons) {
    SCOPED_TRACE(reason);
    folders_.Make(kPacketEid);
    load()->MarkAsSkipped(logger::PacketSyncSkipEvent, NewSkipError(reason, "because <&>"));
    EXPECT_EQ(folders_.Read(kPacketEid, "skip.json"),
              R"({"error":{"ShortName":")" + std::string(reason) + R"(","NestedErr":"because \u003c\u0026\u003e"}})");
    restart();
    auto packet = load();
    ASSERT_TRUE(packet->IsSkipped());
    EXPECT_EQ(packet->GetSkipShortName(), reason);
    EXPECT_EQ(packet->GetSkipNestedErr(), "because <&>");
    packet->MarkAsSkipped(logger::PacketUploadSkipEvent, NewSkipError("Other", "later"));
    EXPECT_EQ(packet->GetSkipShortName(), reason) << "the first reason stays";
    EXPECT_EQ(log_.Count({"PacketUploadSkipEvent", "eid " + kPacketEid + " is skipped", "Other"}), 1);
    log_.Clear();
    ASSERT_FALSE(packet->SetStatusAsApproved());
    EXPECT_FALSE(packet->IsSkipped());
    EXPECT_FALSE(folders_.Exists(kPacketEid, "skip.json"));
    restart();
    EXPECT_FALSE(load()->IsSkipped());
  }
}

TEST_F(PacketTest, SkipFilesLoadAsTheySay) {
  folders_.Make(kPacketEid, {{"skip.json", R"({"error":null})"}, {"packetstatus.json", R"({"status":"synced"})"}});
  auto nullError = load();
  EXPECT_TRUE(nullError->IsSkipped());
  EXPECT_EQ(nullError->GetSkipShortName(), "");
  folders_.Make(kPacketEid, {{"skip.json", R"({"error":{"ShortName":1e999}})"}});
  EXPECT_FALSE(load()->IsSkipped());
  folders_.Make(kPacketEid, {{"skip.json", R"({"error":"text"})"}});
  auto broken = load();
  EXPECT_FALSE(broken->IsSkipped());
  EXPECT_FALSE(folders_.Exists(kPacketEid, "skip.json"));
  EXPECT_EQ(broken->Status(), "synced") << "a broken skip file leaves the status alone";
  EXPECT_EQ(log_.Count({"error reading packet skip file " + kPacketEid + ": ErrUnmarshallingPacketSkipFile"}), 2);
}

TEST_F(PacketTest, ACheckedProcessingStatusRenewsTheFileTimeOnly) {
  folders_.Make(kPacketEid, {{"packetstatus.json", R"({"status":"uploaded"})"}});
  auto packet = load();
  now_ = *format::Time::ParseRFC3339("2020-01-02T03:04:05Z");
  packet->SetProcessingStatusAsChecked(logger::PacketStatusByEidsEvent);
  EXPECT_EQ(folders_.Read(kPacketEid, "packetstatus.json"), R"({"status":"uploaded"})");
  EXPECT_EQ(packet->LastModified(), now_);
  restart();
  packet = load();
  EXPECT_EQ(packet->LastModified().UnixSeconds(), now_.UnixSeconds());
  fs::remove(folders_.file(kPacketEid, "packetstatus.json"));
  now_ = *format::Time::ParseRFC3339("2021-01-02T03:04:05Z");
  packet->SetProcessingStatusAsChecked(logger::PacketStatusByEidsEvent);
  EXPECT_EQ(packet->LastModified(), now_);
  EXPECT_EQ(log_.Count({"\"level\":\"error\"", "PacketStatusByEidsEvent", "falling back to now", kPacketEid}), 1);
}

TEST_F(PacketTest, AFailedStatusWriteKeepsTheNewRecordInMemoryAndTheFileOnDisk) {
  folders_.Make(kPacketEid, {{"packetstatus.json", R"({"status":"approved","syncError":""})"}});
  auto packet = load();
  faults_->FaultAt(1, FaultFileSystem::Mode::kFail);  // creating the .tmp companion
  auto failure = packet->SetStatusAsSynced("");
  faults_->FaultAt(0, FaultFileSystem::Mode::kNone);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure.ShortName(), "ErrWritingPacketStatusFile");
  EXPECT_EQ(failure.Error(), "error write packetstatus file for eid " + kPacketEid);
  EXPECT_EQ(packet->Status(), "synced");
  restart();
  packet = load();
  EXPECT_EQ(packet->Status(), "approved");

  faults_->FaultAt(1, FaultFileSystem::Mode::kFail);
  packet->MarkAsSkipped(logger::PacketSyncSkipEvent, NewSkipError(PacketZipNotFound, "none"));
  faults_->FaultAt(0, FaultFileSystem::Mode::kNone);
  EXPECT_FALSE(packet->IsSkipped()) << "a failed skip write leaves the packet unskipped";
  EXPECT_EQ(log_.Count({"\"level\":\"error\"", "error occurred while writing skip file",
                        "error writing skip file for eid " + kPacketEid, "\"skipError\":{\"ShortName\":\"PacketZipNotFound\""}),
            1);
}

TEST_F(PacketTest, BelongsToComparesTheLiteralPrefixAndNineteenDigits) {
  struct Case {
    const char* eid;
    const char* agency;
    const char* station;
    bool belongs;
  };
  const Case cases[] = {
      {"1234567891234567890123456789", "1234", "56789", true},
      {"9999967891234567890123456789", "1234", "56789", false},
      {"1234567891234567890123456789", "1.34", "56789", false},  // no pattern: "." is a character
      {"1234567891234567890123456789", "12", "34", false},        // 24 digits follow
      {"12345678912345678901234567x9", "1234", "56789", false},
      {"1234567891234567890123456789", "", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Packet::Load(Eid(c.eid), nullptr)->BelongsTo(c.agency, c.station), c.belongs) << c.eid << " " << c.agency;
  }
}

TEST_F(PacketTest, ProcessingIsCompleteOnlyForTheExactStates) {
  folders_.Make(kPacketEid);
  auto packet = load();
  EXPECT_FALSE(packet->IsProcessingComplete());
  for (auto [state, complete] : {std::pair{"COMPLETED", true}, {"REJECTED", true}, {"completed", false}, {"HOLD", false}}) {
    apienrolmentstatus::PacketProcessingStatus processing;
    processing.PacketState = state;
    ASSERT_FALSE(packet->SetProcessingStatus(processing));
    EXPECT_EQ(packet->IsProcessingComplete(), complete) << state;
  }
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::ps
