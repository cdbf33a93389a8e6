// The server API records against golden JSON texts: reading a golden text and
// writing it again gives the same bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "updagent/apienrolment/records.h"
#include "updagent/apienrolmentstatus/records.h"
#include "updagent/apious/records.h"
#include "updagent/apisession/records.h"
#include "updagent/apishared/records.h"
#include "updagent/jsonkit/json.h"

namespace updagent {
namespace {

template <class T>
std::function<std::string(const std::string&)> RoundTrip() {
  return [](const std::string& text) -> std::string {
    T record;
    if (Error err = jsonkit::Unmarshal(text, record)) return "read error: " + err.Text();
    auto written = jsonkit::Marshal(record);
    return written.ok() ? *written : "write error: " + written.error().Text();
  };
}

const char kMetadata[] =
    R"({"station":{"registrarId":"R1","agencyCode":"A1","stationNo":"S1","machineCode":"M1",)"
    R"("registrationSequenceNumber":"7","applicationVersion":"1.2","ClientType":"desktop","releaseVersion":"3.4"},)"
    R"("session":{"sessionId":"sess","operatorId":"op","latitude":"12.5","longitude":"-3.25","altitude":""},)"
    R"("enrolment":{"eid":"1234567890123420240301102030","appointmentId":"","enrolmentType":"NEW",)"
    R"("mobile":"","isdCode":"","emailId":"","decryptedMobile":"","decryptedIsdCode":"","decryptedEmailId":"",)"
    R"("createTimestamp":"2024-03-01T10:20:30.5+05:30","supervisorId":"","introducerId":"","sequenceNo":"",)"
    R"("biometricException":"","languageCode":"en",)"
    R"("residentName":"A \u003cB\u003e \u0026 C \u2028 \"q\" \\ é","nprNumber":"","isNriEnrollment":true,)"
    R"("isBiometricsMandatory":false,"amount":"","gstCharged":"","totalAmountCharged":"","linkId":"","hmacSign":"",)"
    R"("qualityWarn":"","packetHash":"ab12","updatedBitValues":""},)"
    R"("pktStatus":{"status":"approved","actor":"op","packetSize":"1024","locationCode":"",)"
    R"("date":"2024-03-01T10:20:30.123456789Z","exportDate":null,"packetVerifyType":""},)"
    R"("securityParameters":{"Id":"sp"}})";

struct Golden {
  const char* name;
  std::function<std::string(const std::string&)> roundTrip;
  std::string text;
};

TEST(ApiRecordsTest, GoldenTextsRoundTripByteExact) {
  const std::vector<Golden> goldens = {
      {"update answer without errors", RoundTrip<apious::UpdateResponse>(),
       R"({"metadata":{"indexUrl":"/release/index.caibx","chunkServerUrl":"chunks","chunkDownloadWaitTime":"30"},"Error":null})"},
      {"update answer with errors", RoundTrip<apious::UpdateResponse>(),
       R"({"metadata":{"indexUrl":"","chunkServerUrl":"","chunkDownloadWaitTime":""},"Error":["no release","a\u0026b"]})"},
      {"update answer with an empty error list", RoundTrip<apious::UpdateResponse>(),
       R"({"metadata":{"indexUrl":"","chunkServerUrl":"","chunkDownloadWaitTime":""},"Error":[]})"},
      {"station report", RoundTrip<apious::StationInfoRequest>(),
       R"({"RegistrarId":"R","EnrollmentAgencyId":"A","StationId":"S","ClientVersion":"1.2.3-4","MachineCode":"M",)"
       R"("Os":"linux","Platform":"debian","PlatformVersion":"12","Architecture":"amd64","Ram":"16 GB",)"
       R"("CpuModel":"cpu","Tpm":{"Present":true,"Version":"2.0","Manufacturer":"maker"}})"},
      {"station key request", RoundTrip<apisession::UpdateStationKey>(),
       R"({"versionToBe":"1.3","keyVersion":"2","key":"AAEC/w==","previousKeyVersion":"","previousKey":""})"},
      {"station key answer", RoundTrip<apisession::UpdateStationKeyResponse>(),
       R"({"clientVersion":"1.3","keyVersion":"2","key":"k","previousKeyVersion":"1","previousKey":"p","signature":"sig"})"},
      {"station key error", RoundTrip<apisession::UpdateStationKeyErrorResponse>(),
       R"({"error":{"shortName":"ErrKey","description":"bad key"}})"},
      {"status call error", RoundTrip<apishared::ErrorResponse>(), R"({"shortname":"S1","message":"M1"})"},
      {"sync record", RoundTrip<apienrolment::PacketSyncRequest>(),
       std::string(R"({"version":"2","source":"","metadata":)") + kMetadata +
           R"(,"packetSignature":"ps","packetSequenceSignature":"pss",)"
           R"("ivError":{"description":"","shortName":""},"packetSequenceError":{"description":"d","shortName":"s"}})"},
      {"sync answer", RoundTrip<apienrolment::SyncResponse>(),
       R"({"packetResponses":[{"eid":"1","status":"SUCCESS","errorMessage":""},{"eid":"2","status":"FAILED","errorMessage":"x"}]})"},
      {"sync answer without entries", RoundTrip<apienrolment::SyncResponse>(), R"({"packetResponses":null})"},
      {"upload answer", RoundTrip<apienrolment::UploadResponse>(),
       R"({"Status":4,"Message":"accepted","UploadId":"u-1"})"},
      {"remediation answer", RoundTrip<apienrolment::ResendResponse>(), R"({"resync":null,"reupload":["e1","e2"]})"},
      {"remediation answer with empty lists", RoundTrip<apienrolment::ResendResponse>(),
       R"({"resync":[],"reupload":[]})"},
      {"skip report", RoundTrip<apienrolment::SkipPacketRequest>(),
       R"({"skippedEids":[{"eid":"e1","shortname":"PacketZipNotFound","nestedErr":"open x: no such file"}]})"},
      {"by-EID status request", RoundTrip<apienrolmentstatus::StatusRequest>(),
       R"({"fromTime":null,"fromEid":"","statusEids":["e1","e2"]})"},
      {"changes status request", RoundTrip<apienrolmentstatus::StatusRequest>(),
       R"({"fromTime":"2024-01-02T03:04:05-07:00","fromEid":"e9","statusEids":null})"},
      {"status answer, last page", RoundTrip<apienrolmentstatus::StatusResponse>(),
       R"({"enrolmentStatuses":[{"eid":"e1","processingStatus":{"packetState":"REJECTED","packetStateDesc":"d",)"
       R"("holdOrRejectReasonCode":"R1","holdOrRejectReasonDesc":"rd","rejectReason":{"code":"c","description":"cd",)"
       R"("subRejectReason":[{"code":"s","description":"sd"}]},"timestamp":"2024-05-06T07:08:09.01Z"}}]})"},
      {"status answer with next page and errors", RoundTrip<apienrolmentstatus::StatusResponse>(),
       R"({"enrolmentStatuses":[],"nextTime":"2024-05-06T07:08:09Z","nextEid":"e2",)"
       R"("errors":[{"eid":"e3","shortname":"NotFound"}]})"},
      {"status never set", RoundTrip<apienrolmentstatus::PacketProcessingStatus>(),
       R"({"packetState":"","packetStateDesc":"","holdOrRejectReasonCode":"","holdOrRejectReasonDesc":"",)"
       R"("rejectReason":{"code":"","description":"","subRejectReason":null},"timestamp":"0001-01-01T00:00:00Z"})"},
  };
  for (const auto& golden : goldens) EXPECT_EQ(golden.roundTrip(golden.text), golden.text) << golden.name;
}

TEST(ApiRecordsTest, ReadingIgnoresKeyCaseAndUnknownKeysAndTakesNullAsEmpty) {
  apienrolment::UploadResponse lower, declared;
  ASSERT_FALSE(jsonkit::Unmarshal(R"({"status":1,"message":"ok","uploadid":"u","extra":[1]})", lower));
  ASSERT_FALSE(jsonkit::Unmarshal(R"({"Status":1,"Message":"ok","UploadId":"u"})", declared));
  EXPECT_EQ(*jsonkit::Marshal(lower), *jsonkit::Marshal(declared));

  apienrolment::ResendResponse fromNull;
  ASSERT_FALSE(jsonkit::Unmarshal("null", fromNull));
  EXPECT_EQ(*jsonkit::Marshal(fromNull), R"({"resync":null,"reupload":null})");

  apienrolmentstatus::StatusResponse lastPage;
  ASSERT_FALSE(jsonkit::Unmarshal(R"({"enrolmentStatuses":[]})", lastPage));
  EXPECT_FALSE(lastPage.NextTimestamp.has_value());
  EXPECT_TRUE(lastPage.NextEid.empty());
  EXPECT_TRUE(lastPage.Errors.empty());
  EXPECT_EQ(*jsonkit::Marshal(lastPage), R"({"enrolmentStatuses":[]})");
}

TEST(ApiRecordsTest, WritingFillsEveryKeyAndReplacesInvalidUtf8) {
  apienrolment::PacketSyncRequest fresh;
  auto text = jsonkit::Marshal(fresh);
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(text->starts_with(R"({"version":null,"source":"","metadata":{"station":{"registrarId":"")")) << *text;
  EXPECT_NE(text->find(R"("createTimestamp":null)"), std::string::npos);
  EXPECT_TRUE(text->ends_with(R"("packetSignature":"","packetSequenceSignature":"",)"
                              R"("ivError":{"description":"","shortName":""},)"
                              R"("packetSequenceError":{"description":"","shortName":""}})"))
      << *text;

  apienrolment::SkippedEid skipped{"e1", "Reason", std::string("bad \xff byte")};
  EXPECT_EQ(*jsonkit::Marshal(skipped), R"({"eid":"e1","shortname":"Reason","nestedErr":"bad \ufffd byte"})");
}

TEST(ApiRecordsTest, UpdateUrlsJoinTheBaseUrlsPath) {
  struct Case {
    const char* base;
    const char* index;
    const char* chunks;
    const char* wantIndex;
    const char* wantChunks;
  } cases[] = {
      {"https://ota.example:8443/otaupdate", "/release/index.caibx", "store/", "https://ota.example:8443/otaupdate/release/index.caibx",
       "https://ota.example:8443/otaupdate/store"},
      {"https://ota.example/otaupdate", "release/../index.caibx", "./a//b", "https://ota.example/otaupdate/index.caibx",
       "https://ota.example/otaupdate/a/b"},
      {"https://ota.example/otaupdate/?t=1", "x.caibx", "../../../up", "https://ota.example/otaupdate/x.caibx?t=1",
       "https://ota.example/up?t=1"},
      {"https://ota.example", "i.caibx", "", "https://ota.example/i.caibx", "https://ota.example"},
  };
  for (const auto& c : cases) {
    auto base = neturl::Parse(c.base);
    ASSERT_TRUE(base.ok()) << c.base;
    apious::Metadata metadata{c.index, c.chunks, ""};
    metadata.UpdateURLs(*base);
    EXPECT_EQ(metadata.IndexServerURL, c.wantIndex) << c.base;
    EXPECT_EQ(metadata.ChunkServerURL, c.wantChunks) << c.base;
  }
}

TEST(ApiRecordsTest, PacketSourceDecidesOriginAndOperator) {
  struct Case {
    const char* source;
    bool arvo;
    bool operatorInitiated;
  } cases[] = {{"", true, true}, {"ARVO", true, true}, {"arvo", false, true}, {"QELM", false, false},
               {"qelm", false, true}};
  for (const auto& c : cases) {
    apienrolment::PacketSyncRequest request;
    request.Source = c.source;
    EXPECT_EQ(request.IsArvoPacket(), c.arvo) << c.source;
    EXPECT_EQ(request.IsOperatorInitiated(), c.operatorInitiated) << c.source;
  }
}

}  // namespace
}  // namespace updagent
