// The eight station data routes: fresh answers, round trips with the client's
// keys, and what is refused.
#include "server_fixture.h"

namespace updagent::arvoserver::testing {
namespace {

struct StationCase {
  std::string path;
  std::string file;
  std::string fresh;   // GET on a fresh station
  std::string posted;  // a full record, which GET then answers byte for byte
};

const std::vector<StationCase>& StationCases() {
  static const std::vector<StationCase> cases = {
      {"/updagent/station/gps", "station/gps.json",
       R"({"latitude":0,"longitude":0,"altitude":0,"speed":0,"captureTime":0})",
       R"({"latitude":12.9716,"longitude":-77.5946,"altitude":920.5,"speed":-2147483648,"captureTime":9223372036854775807})"},
      {"/updagent/station/scanner", "station/scanner.json", R"({"last_scanner":"","last_mode":""})",
       R"({"last_scanner":"S\u003c1\u003e","last_mode":"slap \u0026 roll"})"},
      {"/updagent/station/localisation", "station/localisation.json",
       R"({"application.localize":false,"application.tlit.locale":""})",
       R"({"application.localize":true,"application.tlit.locale":"hi_IN"})"},
      {"/updagent/station/printvarnal", "station/printvarnel_sequence.json", R"({"sequenceNumber":""})",
       R"({"sequenceNumber":"000042"})"},
      {"/updagent/station/enrolment", "station/enrolment_sequence.json", R"({"sequenceNumber":""})",
       R"({"sequenceNumber":"1207"})"},
      {"/updagent/station/settings", "station/station_settings.json",
       R"({"allow_full_be":false,"max_unuploaded_packets":0,"finger_iris_auth_type":"","max_packets_per_day":0,"finger_iris_auth_type_osi":"","gps_capture_interval_offline":"","gps_update_verify":"","blacklisted_operator_ids":null})",
       R"({"allow_full_be":true,"max_unuploaded_packets":500,"finger_iris_auth_type":"FINGER","max_packets_per_day":2147483647,"finger_iris_auth_type_osi":"IRIS","gps_capture_interval_offline":"30","gps_update_verify":"Y","blacklisted_operator_ids":["op1","op2"]})"},
      {"/updagent/station/charges", "station/charges.json",
       R"({"gstToBeApplied":0,"registrarConfigurationsForPaymentReceipt":null,"amountChargedForNewEnrolment":0,"amountChargedForDemographicUpdate":0,"amountChargedForBiometricUpdate":0})",
       R"({"gstToBeApplied":0.18,"registrarConfigurationsForPaymentReceipt":[],"amountChargedForNewEnrolment":50,"amountChargedForDemographicUpdate":100.25,"amountChargedForBiometricUpdate":1e+21})"},
      {"/updagent/station/checksum", "station/checksum.json", R"({"lvs_checkSum":"","sync_new_checkSum":""})",
       R"({"lvs_checkSum":"ab12","sync_new_checkSum":"cd34"})"},
  };
  return cases;
}

TEST_F(ServerTest, EachStationRecordAnswersEmptyWhenFreshAndRoundTripsWithTheClientsKeys) {
  for (const auto& c : StationCases()) {
    SCOPED_TRACE(c.path);
    auto fresh = Get(c.path);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200);
    EXPECT_EQ(fresh->body, c.fresh);
    auto posted = Post(c.path, c.posted);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    EXPECT_EQ(posted->body, "");
    EXPECT_TRUE(std::filesystem::exists(Data(c.file)));
    auto read = Get(c.path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->body, c.posted);
  }
  EXPECT_TRUE(LoggedLines().empty()) << ServiceLog().Text();
}

TEST_F(ServerTest, StationRecordsSurviveARestartOfTheStore) {
  for (const auto& c : StationCases()) ASSERT_EQ(Post(c.path, c.posted)->status, 200);
  Restart();
  for (const auto& c : StationCases()) EXPECT_EQ(Get(c.path)->body, c.posted) << c.path;
}

TEST_F(ServerTest, AnEmptyObjectStoresTheEmptyRecordAndAFailedPostKeepsThePreviousOne) {
  ASSERT_EQ(Post("/updagent/station/scanner", R"({"last_scanner":"S1","last_mode":"M"})")->status, 200);
  EXPECT_EQ(Post("/updagent/station/scanner", R"({"last_scanner":7})")->status, 400);
  EXPECT_EQ(Get("/updagent/station/scanner")->body, R"({"last_scanner":"S1","last_mode":"M"})");
  ASSERT_EQ(Post("/updagent/station/scanner", "{}")->status, 200);
  EXPECT_EQ(Get("/updagent/station/scanner")->body, R"({"last_scanner":"","last_mode":""})");
}

TEST_F(ServerTest, NumbersOutsideTheirFieldsAreRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/updagent/station/gps", R"({"speed":3000000000})"},
      {"/updagent/station/gps", R"({"speed":-2147483649})"},
      {"/updagent/station/gps", R"({"captureTime":9223372036854775808})"},
      {"/updagent/station/gps", R"({"altitude":3.5e38})"},
      {"/updagent/station/settings", R"({"max_packets_per_day":1.0})"},
      {"/updagent/station/settings", R"({"blacklisted_operator_ids":"op1"})"},
      {"/updagent/station/settings", R"({"blacklisted_operator_ids":[1]})"},
      {"/updagent/station/localisation", R"({"application.localize":"true"})"},
      {"/updagent/station/charges", R"({"gstToBeApplied":"18"})"},
  };
  for (const auto& [path, body] : cases) {
    SCOPED_TRACE(path + " " + body);
    EXPECT_EQ(Post(path, body)->status, 400);
  }
  for (const char* file : {"gps.json", "station_settings.json", "localisation.json", "charges.json"}) {
    EXPECT_FALSE(std::filesystem::exists(Data(std::string("station/") + file))) << file;
  }
}

}  // namespace
}  // namespace updagent::arvoserver::testing
