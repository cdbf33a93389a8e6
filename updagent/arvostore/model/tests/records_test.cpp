#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fake_sealer.h"
#include "updagent/encrypter/encrypter.h"
#include "updagent/model/catalogue.h"
#include "updagent/model/operator_details.h"
#include "updagent/model/packet_metadata.h"
#include "updagent/model/registration.h"
#include "updagent/model/sealer.h"
#include "updagent/model/station_data.h"
#include "updagent/model/station_key.h"
#include "updagent/storelog/storelog.h"

namespace updagent::model::testing {
namespace {

std::string golden(const std::string& name) {
  std::ifstream in(std::string(MODEL_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { Initialise(sealer_); }
  FakeSealer sealer_;
};

Registration sampleRegistration() {
  Registration r;
  r.Id = {"R<1>", "A&B", "S1", 7};
  r.RegistrarName = "Reg <Name> & Co \xc3\xa9";
  r.AgencyName = "Agency";
  r.CenterId = "C1";
  r.CenterName = "Centre \"Main\"";
  r.TimeStamp = "2026-12-16T20:00:00+05:30";
  r.MachineCode.RegisteredValue = "MC-1";
  r.MachineCode.Oem = "OEM";
  r.MachineCode.RegisteredMode.value = "online";
  r.MachineCode.PrimarySuffix.value = "p1";
  r.MachineCode.SecondaryComponents.value = "disk,cpu";
  return r;
}

TEST_F(RecordsTest, PlainEncodingsMatchTheGoldenFiles) {
  EXPECT_EQ(*sampleRegistration().ToJson(), golden("registration.json"));

  RegistrationStatus status;
  status.DeRegistrationInProgress = true;
  status.DeRegistrationStartTime = "2026-12-16T20:00:00+05:30";
  EXPECT_EQ(*status.ToJson(), golden("registrationstatus.json"));

  StationKey key;
  key.ClientVersion = "1-2-3-4";
  key.KeyVersion = "QUJDRE";
  key.Key.value = std::string(32, 'K');
  EXPECT_EQ(*key.ToJson(), golden("key.json"));

  UpdatedStationKey updated;
  updated.ClientVersion = "1-2-3-5";
  updated.KeyVersion = "QUJDRE";
  updated.Key = "c2VhbGVk+/==";
  updated.PreviousKeyVersion = "Zz9/Yx";
  updated.PreviousKey = "cHJldg==";
  EXPECT_EQ(*updated.ToJson(), golden("key-updated.json"));
}

TEST_F(RecordsTest, StandardEncodingEscapesMarkupCharacters) {
  ScannerInfo scanner;
  scanner.LastScanner = "<a&b>";
  EXPECT_EQ(*scanner.ToJson(), "{\"LastScanner\":\"\\u003ca\\u0026b\\u003e\",\"LastMode\":\"\"}");
  ChargesInfo charges;  // a list never filled is null
  EXPECT_EQ(*charges.ToJson(),
            "{\"GstToBeApplied\":0,\"RegistrarConfigurationsForPaymentReceipt\":null,"
            "\"AmountChargedForNewEnrolment\":0,\"AmountChargedForDemographicUpdate\":0,"
            "\"AmountChargedForBiometricUpdate\":0}");
}

// Encodes, decodes through the catalogue and encodes again: equal texts mean every field came back.
void expectRoundTrip(const arvostore::IStoreObject& record) {
  auto json = record.ToJson();
  ASSERT_TRUE(json.ok()) << json.error().Text();
  auto decoded = GetStoreObject(record.Path(), *json);
  ASSERT_TRUE(decoded.ok()) << record.Path() << ": " << decoded.error().Text();
  EXPECT_EQ(typeid(**decoded), typeid(record));
  EXPECT_EQ(*(*decoded)->ToJson(), *json) << record.Path();
  EXPECT_EQ((*decoded)->Path(), record.Path());
  EXPECT_EQ((*decoded)->KeyType(), record.KeyType());
  EXPECT_EQ((*decoded)->IsCacheAble(), record.IsCacheAble());
}

TEST_F(RecordsTest, EveryRecordKindRoundTrips) {
  RegistrationStatus status;
  status.DeRegistrationInProgress = true;
  status.DeRegistrationStartTime = "t";
  StationKey key;
  key.ClientVersion = "1-0-0-1";
  key.Key.value = std::string(32, '\x01');
  key.PreviousKeyVersion = "prev12";
  key.PreviousKey.value = std::string(32, '\xfe');
  UpdatedStationKey updated;
  updated.Key = "abc=";
  DataKey dataKey;
  dataKey.StationKeyVersion = "st1234";
  dataKey.KeyVersion = "dk1234";
  dataKey.Key.value = std::string(32, 'd');
  OperatorDetails op;
  op.ID = "op.1_x-Y";
  op.Name.value = "Name <>";
  op.Mobile.value = "99";
  op.UID.value = "uid";
  op.Location = {"1.5", "2.5", "3"};
  op.Station = {"s", "v", "sd", "d", "po", "st", "pin"};
  op.Center = {"c", "n", "t", "a", "ao"};
  op.WhiteListedForBE = true;
  op.LastUpdatedDate = "2026";
  auto packet = NewPacketMetadata("/packets-auto/12345678901234567890123456789/metadata.json");
  packet->Version = "2";
  packet->Metadata.Station.RegistrarId = "r";
  packet->Metadata.Session.OperatorId = "op";
  packet->Metadata.Enrollment.Eid = "1234";
  packet->Metadata.Enrollment.Mobile.value = "98";
  packet->Metadata.Enrollment.ResidentName.value = "Resident";
  packet->Metadata.Enrollment.CreateTimestamp = *format::Time::ParseRFC3339("2026-12-16T20:00:00.123456789+05:30");
  packet->Metadata.Enrollment.IsBioMetricsMandatory = true;
  packet->Metadata.PktStatus.Date = *format::Time::ParseRFC3339("2026-01-02T03:04:05Z");
  packet->Metadata.SecurityParameters.Id = "sec";
  auto temp = NewTempPacketMetadata();
  GpsInfo gps;
  gps.Latitude = 12.345678f;
  gps.Longitude = -77.5f;
  gps.Speed = -3;
  gps.CaptureTime = 1700000000123;
  ScannerInfo scanner;
  scanner.LastMode = "m";
  LocalisationInfo localisation;
  localisation.Localise = true;
  localisation.Locale = "hi";
  PrintVarnalInfo print;
  print.SequenceNumber = "5";
  EnrolmentInfo enrolment;
  enrolment.SequenceNumber = "6";
  ChargesInfo charges;
  charges.GstToBeApplied = 0.18;
  charges.RegistrarConfigurationsForPaymentReceipt = std::vector<std::string>{"a", "b"};
  charges.AmountChargedForBiometricUpdate = 100.25;
  StationSettingsInfo settings;
  settings.MaxPacketsPerDay = 2147483647;
  settings.BlacklistedOperatorIds = std::vector<std::string>{};
  ChecksumInfo checksum;
  checksum.LvsChecksum = "x";

  const Registration registration = sampleRegistration();
  const arvostore::IStoreObject* records[] = {
      &registration, &status,  &key,    &updated,     &dataKey,      &op,
      packet.get(),          temp.get(), &gps,  &scanner,     &localisation, &print,
      &enrolment,            &charges, &settings, &checksum};
  for (const auto* record : records) expectRoundTrip(*record);
}

TEST_F(RecordsTest, DecodingMatchesKeysInAnyCaseAndIgnoresUnknownOnes) {
  ChecksumInfo checksum;
  ASSERT_FALSE(checksum.FromJson("{\"lvschecksum\":\"a\",\"SYNCNEWCHECKSUM\":\"b\",\"extra\":1}"));
  EXPECT_EQ(checksum.LvsChecksum, "a");
  EXPECT_EQ(checksum.SyncNewChecksum, "b");
  ASSERT_FALSE(checksum.FromJson("{\"LvsChecksum\":\"c\"}"));
  EXPECT_EQ(checksum.SyncNewChecksum, "");  // absent keys leave empty values
}

TEST_F(RecordsTest, FailedDecodingLeavesTheRecordUnchanged) {
  ChecksumInfo checksum;
  checksum.LvsChecksum = "kept";
  EXPECT_TRUE(checksum.FromJson("{\"LvsChecksum\":5}"));
  EXPECT_TRUE(checksum.FromJson("{\"LvsChecksum\":\"x\""));
  EXPECT_EQ(checksum.LvsChecksum, "kept");
  GpsInfo gps;
  EXPECT_TRUE(gps.FromJson("{\"Speed\":2147483648}"));  // outside 32 bits
  auto packet = NewPacketMetadata("/packets-auto/1/metadata.json");
  ASSERT_FALSE(packet->FromJson("{\"version\":\"3\"}"));
  EXPECT_EQ(packet->Path(), "/packets-auto/1/metadata.json");
  EXPECT_EQ(*packet->Version, "3");
}

TEST_F(RecordsTest, TruncatedOrAlteredTextsFailCleanly) {
  Registration registration = sampleRegistration();
  const std::string json = *registration.ToJson();
  for (std::size_t length = 0; length < json.size(); ++length) {
    EXPECT_FALSE(GetStoreObject(registration.Path(), json.substr(0, length)).ok()) << length;
  }
  for (std::size_t i = 0; i < json.size(); ++i) {
    std::string altered = json;
    altered[i] = static_cast<char>(altered[i] ^ 0x20);
    (void)GetStoreObject(registration.Path(), altered);  // must not crash; may still decode
  }
}

TEST_F(RecordsTest, SealedFieldsWriteEmptyAsEmptyAndRefuseNull) {
  DataKey key;
  EXPECT_EQ(*key.ToJson(), "{\"stationKeyVersion\":\"\",\"keyVersion\":\"\",\"key\":\"\"}");
  ASSERT_FALSE(key.FromJson("{\"key\":\"\"}"));
  EXPECT_TRUE(key.Key.empty());
  auto error = key.FromJson("{\"key\":null}");
  EXPECT_EQ(error.Text(), "invalid encoded cipher");
  EXPECT_TRUE(key.FromJson("{\"key\":\"not base64\"}"));
  EXPECT_TRUE(key.FromJson("{\"key\":12}"));
}

TEST(SealedRecordsTest, RealSealsOpenOnlyUnderTheirKeys) {
  auto previous = storelog::SetSink(nullptr);
  encrypter::Encrypter encrypter;
  encrypter.SetDistributionKey(std::string(32, 'D'));
  Initialise(encrypter);
  StationKey key;
  key.ClientVersion = "1-0-0-1";
  key.Key.value = std::string(32, 's');
  const std::string json = *key.ToJson();
  const std::string again = *key.ToJson();
  EXPECT_NE(json, again);  // a fresh nonce on every seal
  StationKey decoded;
  ASSERT_FALSE(decoded.FromJson(json));
  EXPECT_EQ(decoded.Key.value, std::string(32, 's'));

  encrypter.SetDistributionKey(std::string(32, 'E'));
  EXPECT_EQ(decoded.FromJson(json).Text(), "cipher: message authentication failed");
  UpdatedStationKey plain;  // the same text read as plain texts needs no key
  ASSERT_FALSE(plain.FromJson(json));
  EXPECT_EQ(plain.ClientVersion, "1-0-0-1");
  EXPECT_EQ(plain.Key.size(), 4 * ((32 + 28 + 2) / 3));
  storelog::SetSink(previous);
}

}  // namespace
}  // namespace updagent::model::testing
