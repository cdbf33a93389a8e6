// Registration, de-registration and the operator routes.
#include "server_fixture.h"

namespace updagent::arvoserver::testing {
namespace {

using nlohmann::json;

const char* kRegistration = R"({"RegistrationDetails":{"Id":{"RegistrarId":"R<1>","AgencyId":"A&1","StationId":"ST9","SequenceNumber":7},
  "RegistrarName":"Registrar","AgencyName":"Agency","CenterId":"C1","CenterName":"Centre","TimeStamp":"2026-12-16T10:00:00Z",
  "MachineCode":{"RegisteredValue":"RV","Oem":"OEM","RegisteredMode":"mode","PrimarySuffix":"p","SecondarySuffix":"s","SecondaryComponents":"c"}}})";

TEST_F(ServerTest, AnUnregisteredStationAnswersBothPartsNull) {
  auto read = Get("/updagent/registration");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 200);
  EXPECT_EQ(read->body, R"({"RegistrationDetails":null,"RegistrationStatusDetails":null})");
}

TEST_F(ServerTest, ARegistrationIsAnsweredInThePlainEncodingWithoutCentreAndSequenceNumber) {
  auto posted = Post("/updagent/registration", kRegistration);
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 200) << ServiceLog().Text();
  EXPECT_EQ(posted->body, "");
  auto read = Get("/updagent/registration");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->body,
            R"({"RegistrationDetails":{"Id":{"RegistrarId":"R<1>","AgencyId":"A&1","StationId":"ST9","SequenceNumber":0},)"
            R"("RegistrarName":"Registrar","AgencyName":"Agency","CenterId":"","CenterName":"","TimeStamp":"2026-12-16T10:00:00Z",)"
            R"("MachineCode":{"RegisteredValue":"RV","Oem":"OEM","RegisteredMode":"mode","PrimarySuffix":"p","SecondarySuffix":"s","SecondaryComponents":"c"}},)"
            R"("RegistrationStatusDetails":null})");
  // The machine code's secret parts are sealed on disk.
  const std::string stored = platform::testsupport::readFile(Data("station/registration.json"));
  EXPECT_EQ(stored.find("\"mode\""), std::string::npos);
}

TEST_F(ServerTest, DeRegistrationStartsAndCompletesOnlyOnARegisteredStation) {
  EXPECT_EQ(Post("/updagent/deregistration", "")->status, 400);
  EXPECT_EQ(LoggedLines().back().message.rfind("error starting de registration: ErrStationRegistrationNotFound: ", 0), 0u)
      << LoggedLines().back().message;
  EXPECT_EQ(client_->Delete("/updagent/deregistration")->status, 400);
  ASSERT_EQ(Post("/updagent/registration", kRegistration)->status, 200);
  ASSERT_EQ(Post("/updagent/deregistration", "")->status, 200);
  auto during = json::parse(Get("/updagent/registration")->body);
  EXPECT_EQ(during["RegistrationStatusDetails"]["DeRegistrationInProgress"], true);
  EXPECT_FALSE(during["RegistrationStatusDetails"]["DeRegistrationStartTime"].get<std::string>().empty());
  // No new registration while one is being taken down.
  EXPECT_EQ(Post("/updagent/registration", kRegistration)->status, 400);
  EXPECT_EQ(LoggedLines().back().message.rfind("error creating registration: ", 0), 0u);
  ASSERT_EQ(client_->Delete("/updagent/deregistration")->status, 200);
  EXPECT_EQ(Get("/updagent/registration")->body, R"({"RegistrationDetails":null,"RegistrationStatusDetails":null})");
}

TEST_F(ServerTest, ARegistrationRequestWithoutDetailsIsRefused) {
  for (const std::string body : {"{}", "null", R"({"RegistrationDetails":null})", R"({"registrationStatusDetails":{}})"}) {
    SCOPED_TRACE(body);
    ServiceLog().Clear();
    EXPECT_EQ(Post("/updagent/registration", body)->status, 400);
    EXPECT_EQ(LoggedLines(), (std::vector<LogLine>{{"error", "error invalid request body"}}));
  }
  EXPECT_EQ(Post("/updagent/registration", R"({"RegistrationDetails":{"Id":{"SequenceNumber":"7"}}})")->status, 400);
  EXPECT_FALSE(std::filesystem::exists(Data("station/registration.json")));
}

const char* kOperator = R"({"Name":"Ravi <R>","Mobile":"9000000001","UID":"123412341234","RegistrarName":"Reg",
  "EnrolmentAgencyName":"EA","Location":{"Latitude":"12.9","Longitude":"77.5","Altitude":"920"},
  "Station":{"ID":"S1","VillageTownCity":"V","SubDistrict":"SD","District":"D","PostOffice":"PO","State":"ST","PinCode":"560001"},
  "Center":{"ID":"C1","Name":"CN","Type":"T","Address":"A","AddressOther":"AO"},"ClientType":"CT","ClientVersion":"1.2",
  "MachineCode":"MC","WhiteListedForBE":true,"CreatedBy":"cb","CreatedDate":"cd","LastUpdatedBy":"lb","LastUpdatedDate":"ld"})";

TEST_F(ServerTest, OperatorDetailsRoundTripSealedOnDisk) {
  Register();
  EXPECT_EQ(Get("/updagent/operatordetails?operatorId=op7")->body, "null");
  auto posted = Post("/updagent/operatordetails?operatorId=op7", kOperator);
  ASSERT_EQ(posted->status, 200) << ServiceLog().Text();
  EXPECT_EQ(LoggedLines().back(), (LogLine{"info", "Successfully stored operator details"}));
  auto read = Get("/updagent/operatordetails?operatorId=op7");
  EXPECT_EQ(read->status, 200);
  EXPECT_EQ(json::parse(read->body), json::parse(kOperator));
  EXPECT_NE(read->body.find("Ravi \\u003cR\\u003e"), std::string::npos);
  EXPECT_EQ(LoggedLines().back(), (LogLine{"info", "Successfully fetched operator details"}));
  const std::string stored = platform::testsupport::readFile(Data("operators/op7/syncdetails.json"));
  EXPECT_EQ(stored.find("9000000001"), std::string::npos);
}

TEST_F(ServerTest, OperatorRequestsWithoutIdOrBodyAreRefused) {
  struct Case {
    std::string method, target, body, line;
  };
  const std::vector<Case> cases = {
      {"GET", "/updagent/operatordetails", "", "error operator id is missing"},
      {"GET", "/updagent/operatordetails?operatorId=", "", "error operator id is missing"},
      {"GET", "/updagent/operatordetails?other=op7", "", "error operator id is missing"},
      {"POST", "/updagent/operatordetails", kOperator, "error operator id is missing"},
      {"POST", "/updagent/operatordetails?operatorId=op7", "null", "error invalid request body"},
      {"POST", "/updagent/operatordetails/batch", "{}", "error invalid request body"},
      {"POST", "/updagent/operatordetails/batch", "null", "error invalid request body"},
      {"POST", "/updagent/operatordetails/batch", R"({"op1":null})",
       "error invalid request body: no details for operator id op1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + " " + c.body);
    ServiceLog().Clear();
    EXPECT_EQ(Raw(c.method, c.target, c.body).status, 400);
    EXPECT_EQ(LoggedLines(), (std::vector<LogLine>{{"error", c.line}}));
  }
  EXPECT_FALSE(std::filesystem::exists(Data("operators")));
}

// These ids would name a file outside the operator's own folder.
TEST_F(ServerTest, OperatorIdsThatNameNoOperatorFolderAreRefusedWith400) {
  const std::string good = R"({"good":)" + std::string(kOperator) + "}";
  for (const std::string id : {".", "..", "a/b", "../x", "a%2Fb", "..%2F..%2Fstation", "a%5Cb", "x%00y"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Raw("GET", "/updagent/operatordetails?operatorId=" + id).status, 400);
    EXPECT_EQ(Raw("POST", "/updagent/operatordetails?operatorId=" + id, kOperator).status, 400);
    EXPECT_EQ(Raw("GET", "/updagent/operatordetails/batch?operatorId=good&operatorId=" + id).status, 400);
    const std::string decoded = id == "a%2Fb" ? "a/b" : id == "a%5Cb" ? "a\\\\b" : id;
    if (decoded.find('%') == std::string::npos) {
      EXPECT_EQ(Post("/updagent/operatordetails/batch",
                     R"({"good":)" + std::string(kOperator) + R"(,")" + decoded + R"(":)" + kOperator + "}")
                    ->status,
                400);
    }
  }
  EXPECT_EQ(Post("/updagent/operatordetails/batch", R"({"":)" + std::string(kOperator) + "}")->status, 400);
  EXPECT_FALSE(std::filesystem::exists(Data("operators")));
  EXPECT_FALSE(std::filesystem::exists(Data("syncdetails.json")));
}

TEST_F(ServerTest, TheBatchRouteStoresEveryEntryAndAnswersKnownAndUnknownIds) {
  Register();
  const std::string batch = R"({"op1":)" + std::string(kOperator) + R"(,"op2":{"Name":"Asha"}})";
  ASSERT_EQ(Post("/updagent/operatordetails/batch", batch)->status, 200);
  auto read = Get("/updagent/operatordetails/batch?operatorId=op2&operatorId=op1&operatorId=op2&operatorId=nobody");
  ASSERT_EQ(read->status, 200);
  auto answer = json::parse(read->body);
  EXPECT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer["op1"], json::parse(kOperator));
  EXPECT_EQ(answer["op2"]["Name"], "Asha");
  EXPECT_TRUE(answer["nobody"].is_null());
  EXPECT_EQ(read->body.find("{\"nobody\":null,\"op1\":"), 0u) << "keys in sorted order";
  EXPECT_EQ(Get("/updagent/operatordetails/batch")->body, "{}");
  EXPECT_EQ(Get("/updagent/operatordetails?operatorId=op2&operatorId=op1")->body.find("\"Name\":\"Asha\""), 1u);
}

TEST_F(ServerTest, AnUndecodableQueryFailsTheBatchReadButOnlySkipsThePairOnTheSingleRoute) {
  Register();
  ASSERT_EQ(Post("/updagent/operatordetails?operatorId=op7", kOperator)->status, 200);
  LoggedLinesOnce(1);
  ServiceLog().Clear();
  EXPECT_EQ(Raw("GET", "/updagent/operatordetails/batch?operatorId=op7&x=%zz").status, 500);
  EXPECT_EQ(LoggedLines(), (std::vector<LogLine>{{"error", "error invalid request form: invalid URL escape \"%zz\""}}));
  EXPECT_EQ(Raw("GET", "/updagent/operatordetails/batch?operatorId=op7;x").status, 500);
  EXPECT_EQ(Raw("GET", "/updagent/operatordetails?x=%zz&operatorId=op7").status, 200);
}

}  // namespace
}  // namespace updagent::arvoserver::testing
