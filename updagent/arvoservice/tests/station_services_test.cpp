#include "crashing_file_system.h"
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

// Every service that takes an id or a path, given ones that climb out of the data
// folder, with a file outside it that they would reach: refused before any file call
// names a path outside the data folder.
TEST_F(StationServicesTest, IdsAndPathsThatLeaveTheDataFolderTouchNoFileOutsideIt) {
  fs::create_directories(client_ / "outside/x");
  writeFile(client_ / "outside/x/metadata.json", "outside");
  writeFile(client_ / "outside/syncdetails.json", "outside");
  writeFile(client_ / "outside/x.json", "outside");
  station_.reset();
  auto recorder = std::make_shared<arvostore::testing::CrashingFileSystem>(arvostore::NewPosixFileSystem(false));
  StationStore station(client_.string(), kDistKey, *version_, {recorder, [this] { return now_; }});

  for (const std::string climb : {"..", "../..", "../../..", "x/../../..", "../outside", "/../../outside"}) {
    SCOPED_TRACE(climb);
    auto metadata = station.PacketStore().GetMetadata(climb + "/outside/x");
    ASSERT_FALSE(metadata.ok());
    EXPECT_EQ(metadata.error().ShortName(), "ErrReadingPacketMetadata");
    EXPECT_FALSE(station.PacketStore().GetMetadata(climb + "/x").ok());
    auto details = station.OperatorDetails().Get(climb + "/outside");
    EXPECT_TRUE(details.ok() && !*details);
    auto written = std::make_shared<model::OperatorDetails>();
    written->ID = climb + "/outside";
    EXPECT_TRUE(station.OperatorDetails().Create(written));
    auto stationData = station.Station().GetStationData(climb + "/outside/x.json");
    EXPECT_TRUE(stationData.ok() && !*stationData);
    auto packet = model::NewPacketMetadata(GetMetadataPath(climb + "/outside/x"));
    EXPECT_TRUE(station.Packets().CreateMetadata(packet));
    arvostore::ArvoStore& store = station.Store();
    const std::string outside = climb + "/outside/x.json";
    EXPECT_FALSE(store.Read(outside).ok());
    EXPECT_FALSE(store.ReadPlain(outside).ok());
    EXPECT_FALSE(store.FileExists(outside));
    EXPECT_TRUE(store.Delete(outside));
    EXPECT_TRUE(store.Rename(outside, "station/gps.json"));
    EXPECT_TRUE(store.Rename("station/gps.json", outside));
  }
  const std::string dataFolder = (client_ / "data").string() + "/";
  EXPECT_FALSE(recorder->Log().empty());
  for (const std::string& call : recorder->Log()) {
    const std::string path = call.substr(call.find(' ') + 1);
    EXPECT_EQ(path.rfind(dataFolder, 0), 0u) << call;
    EXPECT_EQ(path.find(".."), std::string::npos) << call;
  }
  EXPECT_EQ(readFile(client_ / "outside/x/metadata.json"), "outside");
  EXPECT_EQ(readFile(client_ / "outside/x.json"), "outside");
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
