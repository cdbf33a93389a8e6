#include "updagent/model/catalogue.h"

#include <gtest/gtest.h>

#include "fake_sealer.h"
#include "updagent/model/operator_details.h"
#include "updagent/model/packet_metadata.h"
#include "updagent/model/registration.h"
#include "updagent/model/sealer.h"
#include "updagent/model/station_data.h"
#include "updagent/model/station_key.h"

namespace updagent::model::testing {
namespace {

TEST(CatalogueTest, MapsEveryStoredPathBackToItsRecord) {
  FakeSealer sealer;
  Initialise(sealer);
  struct Case {
    std::string path;
    const std::type_info* kind;  // null: not recognised
    bool cacheable;
  } cases[] = {
      {"station/registration.json", &typeid(Registration), true},
      {"station/registrationstatus.json", &typeid(RegistrationStatus), true},
      {"station/key.json", &typeid(StationKey), true},
      {"STATION/KEY.JSON", &typeid(StationKey), true},
      {"station/key-updated.json", &typeid(UpdatedStationKey), true},
      {"station/datakey.json", &typeid(DataKey), true},
      {"operators/op_1.a-B/syncdetails.json", &typeid(OperatorDetails), true},
      {"operators/op/SYNCDETAILS.JSON", nullptr, false},
      {"operators/op 1/syncdetails.json", nullptr, false},
      {"operators/a/b/syncdetails.json", nullptr, false},
      {"operators//syncdetails.json", nullptr, false},
      {"operators/./syncdetails.json", nullptr, false},
      {"operators/../syncdetails.json", nullptr, false},
      {"operators/.../syncdetails.json", &typeid(OperatorDetails), true},
      {"operators/op/syncdetails_json", &typeid(OperatorDetails), true},
      {"operators/op/syncdetails.jsonx", nullptr, false},
      {"operators/op/syncdetails\njson", nullptr, false},
      {"/packets-auto/tmp/metadata.json", &typeid(PacketMetadata), false},
      {"/packets-auto/0123456789/metadata.json", &typeid(PacketMetadata), true},
      {"/packets-auto/12a/metadata.json", nullptr, false},
      {"packets-auto/1/metadata.json", nullptr, false},
      {"/packets-auto//metadata.json", nullptr, false},
      {"/packets-auto/1/metadata_json", nullptr, false},
      {"station/gps.json", &typeid(GpsInfo), true},
      {"station/scanner.json", &typeid(ScannerInfo), true},
      {"station/localisation.json", &typeid(LocalisationInfo), true},
      {"station/printvarnel_sequence.json", &typeid(PrintVarnalInfo), true},
      {"station/enrolment_sequence.json", &typeid(EnrolmentInfo), true},
      {"station/charges.json", &typeid(ChargesInfo), true},
      {"station/station_settings.json", &typeid(StationSettingsInfo), true},
      {"station/checksum.json", &typeid(ChecksumInfo), true},
      {"station/other.json", nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsKnownPath(c.path), c.kind != nullptr) << c.path;
    EXPECT_EQ(Catalogue().Recognises(c.path), c.kind != nullptr) << c.path;
    auto record = GetStoreObject(c.path, "{}");
    if (!c.kind) {
      ASSERT_FALSE(record.ok()) << c.path;
      EXPECT_EQ(record.error().Text(), "unknown filename requested for read: " + c.path);
      continue;
    }
    ASSERT_TRUE(record.ok()) << c.path << ": " << record.error().Text();
    EXPECT_EQ(typeid(**record), *c.kind) << c.path;
    EXPECT_EQ((*record)->IsCacheAble(), c.cacheable) << c.path;
  }
  EXPECT_EQ((*GetStoreObject("/packets-auto/42/metadata.json", "{}"))->Path(),
            "/packets-auto/42/metadata.json");
  EXPECT_FALSE(GetStoreObject("station/checksum.json", "not json").ok());
}

TEST(CatalogueTest, PathFunctionsNameTheRecordsPaths) {
  EXPECT_EQ(DataKeyPath(), "station/datakey.json");
  EXPECT_EQ(GpsInfoFilePath(), "station/gps.json");
  EXPECT_EQ(ScannerInfoFilePath(), "station/scanner.json");
  EXPECT_EQ(LocalisationInfoFilePath(), "station/localisation.json");
  EXPECT_EQ(PrintVarnalInfoFilePath(), "station/printvarnel_sequence.json");
  EXPECT_EQ(EnrolmentInfoFilePath(), "station/enrolment_sequence.json");
  EXPECT_EQ(ChargesInfoFilePath(), "station/charges.json");
  EXPECT_EQ(StationSettingsInfoFilePath(), "station/station_settings.json");
  EXPECT_EQ(ChecksumInfoFilePath(), "station/checksum.json");
  EXPECT_EQ(OperatorDetailsFilePath("x1"), "operators/x1/syncdetails.json");
  OperatorDetails op;
  op.ID = "abc";
  EXPECT_EQ(op.Path(), "operators/abc/syncdetails.json");
  EXPECT_EQ(NewTempPacketMetadata()->Path(), "/packets-auto/tmp/metadata.json");
}

}  // namespace
}  // namespace updagent::model::testing
