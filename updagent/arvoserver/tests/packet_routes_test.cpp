// The packet metadata route and the routes answered by the packet module and the
// network monitor.
#include "faulty_file_system.h"
#include "server_fixture.h"
#include "updagent/model/packet_metadata.h"

namespace updagent::arvoserver::testing {
namespace {

using nlohmann::json;

const char* kEnvelope = R"({"version":"1.0","packetSignature":"PS","packetSequenceSignature":"PSS",
 "metadata":{"station":{"registrarId":"R1","agencyCode":"A1","stationNo":"ST9","machineCode":"MC",
   "registrationSequenceNumber":"4","applicationVersion":"5.1","releaseVersion":"5.1.2","clientType":"CT"},
  "session":{"operatorId":"op7","sessionId":"S1","latitude":"12.9","longitude":"77.5","altitude":"920"},
  "enrolment":{"eid":"1234567890123420261216100000","appointmentId":"AP1","enrolmentType":"NEW","mobile":"9000000001",
   "isdCode":"+91","emailId":"a@b.c","createTimestamp":"2026-12-16T10:00:00.5+05:30","supervisorId":"sup1",
   "introducerId":"int1","sequenceNo":"77","biometricException":"none","languageCode":"hi","packetHash":"h",
   "residentName":"Asha <A>","nprNumber":"npr1","isNriEnrollment":true,"isBioMetricsMandatory":true,"amount":"50",
   "gstCharged":"9","totalAmountCharged":"59","updatedBitValues":"0101"},
  "pktStatus":{"status":"approved","actor":"act","packetSize":"12","locationCode":"L1","date":"2026-12-16T10:05:00Z",
   "packetVerifyType":"FULL"},
  "securityParameters":{"id":"sec1"}}})";

std::string Eid(const std::string& eid) {
  return R"({"metadata":{"enrolment":{"eid":)" + eid + "}}}";
}

class PacketRoutesTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (HasFatalFailure()) return;
    Register();
  }

  std::shared_ptr<const model::PacketMetadata> StoredMetadata() {
    auto read = station_->Store().Read(model::kTempPacketMetadataPath);
    if (!read.ok()) return nullptr;
    return std::dynamic_pointer_cast<const model::PacketMetadata>(*read);
  }
  std::string StatusFile() { return platform::testsupport::readFile(Data("packets-auto/tmp/packetstatus.json")); }
};

TEST_F(PacketRoutesTest, MetadataIsStoredSealedWithVersion2AndAnApprovedStatusBesideIt) {
  auto posted = Post("/updagent/packet/metadata/v2", kEnvelope);
  ASSERT_EQ(posted->status, 200) << ServiceLog().Text();
  EXPECT_EQ(posted->body, "");
  EXPECT_EQ(LoggedLines(), (std::vector<LogLine>{{"info",
                                                  "written packet metadata file succefully in tmp dir for eid "
                                                  "1234567890123420261216100000"}}));
  EXPECT_EQ(StatusFile(), R"({"status":"approved"})");
  auto stored = StoredMetadata();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Version, "2.0");
  EXPECT_EQ(stored->PacketSignature, "PS");
  EXPECT_EQ(stored->PacketSequenceSignature, "PSS");
  const auto& m = stored->Metadata;
  EXPECT_EQ(m.Station.ClientType, "CT");
  EXPECT_EQ(m.Station.RegistrationSequenceNumber, "4");
  EXPECT_EQ(m.Session.Longitude, "77.5");
  EXPECT_EQ(m.Session.Altitude, "920");
  EXPECT_EQ(m.Enrollment.Eid, "1234567890123420261216100000");
  EXPECT_EQ(m.Enrollment.EnrollmentType, "NEW");
  EXPECT_EQ(m.Enrollment.Mobile.value, "9000000001");
  EXPECT_EQ(m.Enrollment.SuperVisorId.value, "sup1");
  EXPECT_EQ(m.Enrollment.ResidentName.value, "Asha <A>");
  EXPECT_EQ(m.Enrollment.NprNumber.value, "npr1");
  ASSERT_TRUE(m.Enrollment.CreateTimestamp);
  EXPECT_EQ(m.Enrollment.CreateTimestamp->FormatRFC3339Nano(), "2026-12-16T10:00:00.5+05:30");
  EXPECT_TRUE(m.Enrollment.IsNriEnrollment);
  EXPECT_EQ(m.Enrollment.UpdatedBitValues, "0101");
  EXPECT_EQ(m.PktStatus.Status, "approved");
  EXPECT_EQ(m.PktStatus.PacketVerifyType, "FULL");
  EXPECT_EQ(m.SecurityParameters.Id, "sec1");
  // The personal fields are sealed in the file.
  const std::string file = platform::testsupport::readFile(Data("packets-auto/tmp/metadata.json"));
  for (const char* secret : {"9000000001", "Asha", "a@b.c", "npr1", "sup1"}) {
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
  }
}

TEST_F(PacketRoutesTest, AnEnvelopeWithoutEidIsRefusedAndNothingIsWritten) {
  for (const std::string& body : {std::string("{}"), std::string(R"({"metadata":null})"),
                                 std::string(R"({"metadata":{"station":{}}})"), Eid("null"),
                                 std::string(R"({"metadata":{"enrolment":{"mobile":"1"}}})")}) {
    SCOPED_TRACE(body);
    ServiceLog().Clear();
    EXPECT_EQ(Post("/updagent/packet/metadata/v2", body)->status, 400);
    EXPECT_EQ(LoggedLines(), (std::vector<LogLine>{{"error", "eid not found in request body"}}));
  }
  for (const std::string& body : {Eid("7"), Eid(R"("1","createTimestamp":"yesterday")"), std::string("[]")}) {
    EXPECT_EQ(Post("/updagent/packet/metadata/v2", body)->status, 400) << body;
  }
  EXPECT_FALSE(std::filesystem::exists(Data("packets-auto")));
}

TEST_F(PacketRoutesTest, AnEmptyEidPassesAndEachPostReplacesTheFolderContent) {
  ASSERT_EQ(Post("/updagent/packet/metadata/v2", kEnvelope)->status, 200);
  ASSERT_EQ(Post("/updagent/packet/metadata/v2", Eid(R"("")"))->status, 200);
  auto stored = StoredMetadata();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Metadata.Enrollment.Eid, "");
  EXPECT_EQ(stored->Metadata.Enrollment.EnrollmentType, "");
  EXPECT_EQ(stored->PacketSignature, "");
  EXPECT_EQ(StatusFile(), R"({"status":"approved"})");
  std::vector<std::string> statusFiles;
  for (const auto& entry : std::filesystem::directory_iterator(Data("packets-auto/tmp"))) {
    if (entry.path().filename().string().starts_with("packetstatus")) statusFiles.push_back(entry.path().filename());
  }
  std::sort(statusFiles.begin(), statusFiles.end());
  EXPECT_EQ(statusFiles, (std::vector<std::string>{"packetstatus.json", "packetstatus.json.old"}));
}

TEST_F(PacketRoutesTest, AFailedStatusFileAnswers500AndLeavesTheMetadataWritten) {
  auto faulty = std::make_shared<arvostore::testing::FaultyFileSystem>(arvostore::NewPosixFileSystem(false));
  fileSystem_ = faulty;
  Restart();
  faulty->FailAt(1, false);
  EXPECT_EQ(Post("/updagent/packet/metadata/v2", kEnvelope)->status, 500);
  auto lines = LoggedLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, "error");
  EXPECT_TRUE(lines[0].message.starts_with("unable to create packet status json: error while writing file: injected write failure"))
      << lines[0].message;
  EXPECT_EQ(lines[1].level, "info");
  EXPECT_TRUE(StoredMetadata());
  EXPECT_FALSE(std::filesystem::exists(Data("packets-auto/tmp/packetstatus.json")));
}

TEST_F(PacketRoutesTest, PacketAndNetworkRoutesAnswer500UntilTheirObjectsExist) {
  SetModuleReady(false);
  SetMonitorReady(false);
  struct Case {
    std::string path, line;
  };
  const std::vector<Case> cases = {
      {"/updagent/ping", "arvo server: network monitor is not ready"},
      {"/updagent/uploadactivity", "arvo server: auto sync upload service is not ready"},
      {"/updagent/lastpacket/signature", "arvo server: auto sync upload service is not ready"},
      {"/updagent/packetstatus/summary", "arvo packet wise summary server: auto sync upload service is not ready"},
      {"/updagent/enrollment/details", "arvo enrollment details server: auto sync upload service is not ready"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ServiceLog().Clear();
    auto answer = Get(c.path);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(answer->body, "");
    EXPECT_EQ(LoggedLines(), (std::vector<LogLine>{{"error", c.line}}));
  }
  SetModuleReady(true);
  SetMonitorReady(true);
  for (const auto& c : cases) EXPECT_EQ(Get(c.path)->status, 200) << c.path;
}

TEST_F(PacketRoutesTest, PingAnswersTheMonitorsReadingToTheSecond) {
  EXPECT_EQ(Get("/updagent/ping")->body, R"({"NwStatus":{"Online":false,"LastUpdatedTime":""}})");
  sources_->Set([&](FakeAnswers& a) { a.reading = {true, *format::Time::ParseRFC3339("2026-12-16T21:00:05.75+05:30")}; });
  LoggedLinesOnce(1);  // success lines follow the answer: let the first one land before clearing
  ServiceLog().Clear();
  EXPECT_EQ(Get("/updagent/ping")->body, R"({"NwStatus":{"Online":true,"LastUpdatedTime":"2026-12-16T21:00:05+05:30"}})");
  EXPECT_EQ(LoggedLinesOnce(1), (std::vector<LogLine>{{"info", "arvo server: network status ping call is successful"}}));
  sources_->Set([&](FakeAnswers& a) { a.reading = {false, *format::Time::ParseRFC3339("2026-12-16T15:30:05Z")}; });
  EXPECT_EQ(Get("/updagent/ping")->body, R"({"NwStatus":{"Online":false,"LastUpdatedTime":"2026-12-16T15:30:05Z"}})");
}

TEST_F(PacketRoutesTest, UploadActivityNamesTheLastUploadedAndOldestPendingPackets) {
  EXPECT_EQ(Get("/updagent/uploadactivity")->body,
            R"({"UploadActivity":{"PendingUploadCount":0,"PendingUploadCountForToday":0,"LastUploadedPacketEid":"","LastUploadedPacketTime":"","OldestUnUploadedPacketEid":""}})");
  sources_->Set([&](FakeAnswers& a) { a.activity = {12, 3, ActivityPacket{"E-old", {}},
                        ActivityPacket{"E-last", *format::Time::ParseRFC3339("2026-12-16T09:08:07.123Z")}}; });
  LoggedLinesOnce(1);
  ServiceLog().Clear();
  EXPECT_EQ(Get("/updagent/uploadactivity")->body,
            R"({"UploadActivity":{"PendingUploadCount":12,"PendingUploadCountForToday":3,"LastUploadedPacketEid":"E-last","LastUploadedPacketTime":"2026-12-16T09:08:07Z","OldestUnUploadedPacketEid":"E-old"}})");
  EXPECT_EQ(LoggedLinesOnce(1), (std::vector<LogLine>{{"info", "arvo server: upload activity call is successful"}}));
}

TEST_F(PacketRoutesTest, LastSignatureIsPlainTextEmptyWithoutPacketsAnd500OnAFailure) {
  auto empty = Get("/updagent/lastpacket/signature");
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(empty->body, "");
  sources_->Set([&](FakeAnswers& a) { a.signature = std::string("c2lnbmF0dXJl"); });
  LoggedLinesOnce(1);
  ServiceLog().Clear();
  auto signature = Get("/updagent/lastpacket/signature");
  EXPECT_EQ(signature->body, "c2lnbmF0dXJl");
  EXPECT_EQ(signature->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(LoggedLinesOnce(1), (std::vector<LogLine>{{"info", "arvo server: fetch last packet signature is successful"}}));
  sources_->Set([&](FakeAnswers& a) { a.signature = Error("metadata unreadable"); });
  ServiceLog().Clear();
  EXPECT_EQ(Get("/updagent/lastpacket/signature")->status, 500);
  EXPECT_EQ(LoggedLines(), (std::vector<LogLine>{{"error",
                                                  "arvo server: error while fetching last packet signature from auto "
                                                  "sync upload service: metadata unreadable"}}));
}

TEST_F(PacketRoutesTest, SummaryIsTheModulesCountsAsJson) {
  sources_->Set([&](FakeAnswers& a) { a.summary = {1, 2, 3, 4, 5}; });
  EXPECT_EQ(Get("/updagent/packetstatus/summary")->body,
            R"({"ApprovedCount":1,"SyncedCount":2,"UploadedCount":3,"RejectedCount":4,"SkippedCount":5})");
  EXPECT_EQ(LoggedLinesOnce(1), (std::vector<LogLine>{{"info", "arvo server: fetch packet wise summary details is successful"}}));
}

TEST_F(PacketRoutesTest, EnrollmentDetailsPassTheSearchOnAndFillOperatorNames) {
  ASSERT_EQ(Post("/updagent/operatordetails?operatorId=op7", R"({"Name":"Ravi <R>"})")->status, 200);
  std::filesystem::create_directories(Data("operators/op9"));
  platform::testsupport::writeFile(Data("operators/op9/syncdetails.json"), "not a signed file");
  EnrollmentDetailsResponse known, unknown, unreadable;
  known.EID = "E1";
  known.OperatorID = "op7";
  unknown.EID = "E2";
  unknown.OperatorID = "../station";
  unknown.OperatorName = "kept";
  unreadable.EID = "E3";
  unreadable.OperatorID = "op9";
  unreadable.OperatorName = "as stored";
  known.CreationDate = *format::Time::ParseRFC3339("2026-12-16T10:00:00Z");
  sources_->Set([&](FakeAnswers& a) { a.details = {known, unknown, unreadable}; });
  ServiceLog().Clear();
  auto answer = Get("/updagent/enrollment/details?searchKey=Status&searchValue=uploaded&searchKey=x&searchValue=SYNCED");
  ASSERT_EQ(answer->status, 200);
  EXPECT_EQ(sources_->Get().lastRequest, (EnrollmentDetailsRequest{"Status", {"uploaded", "SYNCED"}}));
  auto list = json::parse(answer->body);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["OperatorName"], "Ravi <R>");
  EXPECT_EQ(list[0]["CreationDate"], "2026-12-16T10:00:00Z");
  EXPECT_EQ(list[1]["OperatorName"], "kept");
  EXPECT_TRUE(list[1]["CreationDate"].is_null());
  EXPECT_EQ(list[2]["OperatorName"], "as stored");
  EXPECT_EQ(list[0].size(), 24u);
  // The store logs its own line about the unreadable file before ours.
  auto lines = LoggedLinesOnce(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].message.starts_with("error reading operator name to show in enrollment details: ")) << lines[1].message;
  EXPECT_EQ(lines[2], (LogLine{"info", "arvo server: fetch enrollment details is successful"}));

  sources_->Set([](FakeAnswers& a) { a.details.clear(); });
  EXPECT_EQ(Get("/updagent/enrollment/details?searchValue=a&searchValue=b")->body, "[]");
  EXPECT_EQ(sources_->Get().lastRequest, EnrollmentDetailsRequest{});
  EXPECT_EQ(Raw("GET", "/updagent/enrollment/details?searchKey=%zz").status, 500);
}

}  // namespace
}  // namespace updagent::arvoserver::testing
