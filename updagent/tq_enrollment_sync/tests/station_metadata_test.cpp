// The station store's sealed packet metadata as the packet's metadata, with the
// real station store.
#include <gtest/gtest.h>

#include "ps_test_support.h"
#include "service_fixture.h"
#include "updagent/tq_enrollment_sync/ps/metadata_service.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

const std::string kStationEid = "1234567890123420261216101500";

class StationMetadataTest : public arvoservice::testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_FALSE(reg().Create(arvoservice::testing::sampleRegistration("ST1"), nullptr).error);
  }
  void TearDown() override {
    SetPacketStoreService(nullptr);
    ServiceTest::TearDown();
  }
  testing::CapturedLog log_;
};

TEST_F(StationMetadataTest, SealedRecordsAnswerAndPlainOrMissingFilesFallBackToTheFolder) {
  SetPacketStoreService(NewStationPacketStoreService(*station_));
  PacketStore store(client_.string(), nullptr);
  testing::PacketFolders folders(client_);
  folders.Make(kStationEid);
  auto packet = Packet::Load(Eid(kStationEid), &store);

  PacketMetadataFile metadata;
  EXPECT_EQ(packet->Metadata(metadata).ShortName(), "ErrNoPacketMetadata") << "no record anywhere";

  testsupport::WriteAll(folders.file(kStationEid, "metadata.json"), testing::MetadataJson(kStationEid));
  ASSERT_FALSE(packet->Metadata(metadata)) << "a plain file is no sealed record";
  EXPECT_EQ(metadata.PacketSignature, "sig");

  auto sealed = model::NewPacketMetadata(arvoservice::GetMetadataPath(kStationEid));
  sealed->PacketSignature = "sealed signature";
  sealed->Metadata.Enrollment.Eid = kStationEid;
  sealed->Metadata.Enrollment.ResidentName.value = "Asha";
  sealed->Metadata.Session.OperatorId = "op9";
  const Error created = station_->Packets().CreateMetadata(sealed);
  ASSERT_FALSE(created) << created.Text();
  EXPECT_NE(folders.Read(kStationEid, "metadata.json").find("\r\n"), std::string::npos) << "stored sealed and signed";
  reopen();
  SetPacketStoreService(NewStationPacketStoreService(*station_));
  ASSERT_FALSE(packet->Metadata(metadata));
  EXPECT_EQ(metadata.PacketSignature, "sealed signature");
  EXPECT_EQ(metadata.Metadata.Enrolment.ResidentName, "Asha");
  EXPECT_EQ(metadata.Metadata.Session.OperatorId, "op9");
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::ps
