#include "service_fixture.h"
#include "updagent/model/catalogue.h"
#include "updagent/model/operator_details.h"
#include "updagent/model/packet_metadata.h"

namespace updagent::arvoservice::testing {
namespace {

namespace fs = std::filesystem;

class StationServicesTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), nullptr).error);
  }
};

TEST_F(StationServicesTest, OperatorDetailsAreStoredSealedAndOpenedOnRead) {
  auto absent = station_->OperatorDetails().Get("op7");
  ASSERT_TRUE(absent.ok());
  EXPECT_EQ(*absent, nullptr);
  auto details = std::make_shared<model::OperatorDetails>();
  details->ID = "op7";
  details->Name.value = "Ravi <R>";
  details->Mobile.value = "9000000001";
  details->UID.value = "123412341234";
  ASSERT_FALSE(station_->OperatorDetails().Create(details));
  const std::string stored = readFile(data("operators/op7/syncdetails.json"));
  EXPECT_EQ(stored.find("9000000001"), std::string::npos);
  EXPECT_EQ(stored.find("Ravi"), std::string::npos);
  reopen();
  auto read = station_->OperatorDetails().Get("op7");
  ASSERT_TRUE(read.ok() && *read);
  EXPECT_EQ((*read)->Name.value, "Ravi <R>");
  EXPECT_EQ((*read)->Mobile.value, "9000000001");
  EXPECT_EQ((*read)->UID.value, "123412341234");
}

TEST_F(StationServicesTest, OperatorIdsThatLeaveTheOperatorsFolderAreRefused) {
  for (const char* id : {"", ".", "..", "a/b", "x y"}) {
    auto details = std::make_shared<model::OperatorDetails>();
    details->ID = id;
    const Error error = station_->OperatorDetails().Create(details);
    EXPECT_EQ(error.Text(), "unknown filename requested for read: operators/" + std::string(id) + "/syncdetails.json");
    auto read = station_->OperatorDetails().Get(id);
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(*read, nullptr);
  }
  EXPECT_FALSE(fs::exists(data("syncdetails.json")));
  EXPECT_FALSE(fs::exists(data("operators/syncdetails.json")));
}

TEST_F(StationServicesTest, UnreadableStationDataIsAnsweredAsAbsent) {
  EXPECT_EQ(station_->Station().StoreStationData(nullptr).Text(), "invalid station config details");
  auto checksum = std::make_shared<model::ChecksumInfo>();
  checksum->LvsChecksum = "a";
  ASSERT_FALSE(station_->Station().StoreStationData(checksum));
  for (const char* name : {"station/checksum.json", "station/checksum.json.bkp"}) writeFile(data(name), "x\r\n{}");
  reopen();
  auto read = station_->Station().GetStationData(model::ChecksumInfoFilePath());
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, nullptr);
  EXPECT_TRUE(logged("error reading station data from path: station/checksum.json with error: neither of current, "
                     "bkp or old files found for " + data("station/checksum.json").string()));
}

TEST_F(StationServicesTest, PacketMetadataIsReplacedWholeAndReadByEnrolmentId) {
  auto first = model::NewTempPacketMetadata();
  first->Metadata.Enrollment.Mobile.value = "111";
  ASSERT_FALSE(station_->Packets().CreateMetadata(first));
  writeFile(data("packets-auto/tmp/metadata.json.tmp"), "left over");
  auto second = model::NewTempPacketMetadata();
  second->Metadata.Enrollment.Mobile.value = "222";
  ASSERT_FALSE(station_->Packets().CreateMetadata(second));
  EXPECT_FALSE(fs::exists(data("packets-auto/tmp/metadata.json.old")));
  EXPECT_FALSE(fs::exists(data("packets-auto/tmp/metadata.json.tmp")));
  EXPECT_EQ(station_->Packets().GetTmpDirPath(), data("packets-auto/tmp").string());

  const std::string eid = "1234567890123420261216210005";
  auto missing = station_->PacketStore().GetMetadata(eid);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().ShortName(), ErrReadingPacketMetadata);
  EXPECT_EQ(missing.error().Text(), "file not present");

  auto packet = model::NewPacketMetadata(GetMetadataPath(eid));
  packet->Metadata.Enrollment.Eid = eid;
  packet->Metadata.Enrollment.Mobile.value = "9000000002";
  ASSERT_FALSE(station_->Packets().CreateMetadata(packet));
  reopen();
  auto read = station_->PacketStore().GetMetadata(eid);
  ASSERT_TRUE(read.ok()) << read.error().Text();
  EXPECT_EQ((*read)->Metadata.Enrollment.Mobile.value, "9000000002");
  EXPECT_EQ((*read)->Metadata.Enrollment.Eid, eid);
}

}  // namespace
}  // namespace updagent::arvoservice::testing
