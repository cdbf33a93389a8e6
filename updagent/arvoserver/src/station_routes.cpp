// The eight station data routes: one record each, read with GET and replaced
// with POST through the station service.
#include "field_copy.h"
#include "handler_kit.h"
#include "updagent/api/station_data.h"
#include "updagent/arvoservice/station_services.h"
#include "updagent/model/station_data.h"

namespace updagent::arvoserver {
namespace {

// A route's log texts; each takes the error's text.
struct StationMessages {
  std::string_view unreadBody;
  std::string_view undecodableBody;
  std::string_view storeFailure;
  std::string_view encodingFailure;
  std::string_view otherType;  // no placeholder
};

template <class Api, class Model>
void GetStationRecord(arvoservice::StationService& service, const StationMessages& messages, Reply& reply) {
  const std::string file(Model::kPath);
  auto stored = service.GetStationData(file);
  if (!stored.ok()) {
    return Fail(reply, kInternalError, "error reading details from path - %s : %s", file, stored.error());
  }
  Api answer{};
  if (*stored) {
    if (auto record = std::dynamic_pointer_cast<const Model>(*stored)) {
      CopyFields(*record, answer);
    } else {
      applogger::Error(messages.otherType);
    }
  }
  AnswerJson(reply, answer, messages.encodingFailure);
}

template <class Api, class Model>
void PostStationRecord(arvoservice::StationService& service, const StationMessages& messages,
                       const Request& request, Reply& reply) {
  if (request.bodyError) return Fail(reply, kBadRequest, messages.unreadBody, request.bodyError);
  Api posted{};
  if (Error error = Decode(request.body, posted)) return Fail(reply, kBadRequest, messages.undecodableBody, error);
  if (Error error = service.StoreStationData(std::make_shared<const Model>(Twin<Model>(posted)))) {
    Fail(reply, kInternalError, messages.storeFailure, error);
  }
}

template <class Api, class Model>
RouteHandler StationRoute(arvoservice::StationService& service, StationMessages messages) {
  return [&service, messages](const Request& request, Reply& reply) {
    if (request.method == "GET") return GetStationRecord<Api, Model>(service, messages, reply);
    if (request.method == "POST") return PostStationRecord<Api, Model>(service, messages, request, reply);
    Fail(reply, kBadRequest, "arvo server: invalid request method: %s", request.method);
  };
}

}  // namespace

RouteHandler ArvoServer::HandleGpsData() {
  return StationRoute<api::GpsInfo, model::GpsInfo>(
      stationService_, {"error reading gps info request body: %s", "error unmarshaling gps info request body: %s",
                        "error creating gps info file: %s", "error marshalling gps details: %s",
                        "invalid gps info content"});
}

RouteHandler ArvoServer::HandleScannerData() {
  return StationRoute<api::ScannerInfo, model::ScannerInfo>(
      stationService_,
      {"error reading scanner properties request body: %s", "error unmarshaling scanner properties request body: %s",
       "error creating scanner properties file: %s", "error marshalling scanner details: %s",
       "invalid scanner info content"});
}

RouteHandler ArvoServer::HandleLocalisationData() {
  return StationRoute<api::LocalisationInfo, model::LocalisationInfo>(
      stationService_,
      {"error reading localisation info from request body: %s",
       "error unmarshaling localisation info from request body: %s",
       "error creating/writing localisation info to file: %s", "error marshalling localisation details: %s",
       "invalid localisation info content"});
}

RouteHandler ArvoServer::HandlePrintVarnalData() {
  return StationRoute<api::PrintVarnalInfo, model::PrintVarnalInfo>(
      stationService_,
      {"error reading printvarnal info request body: %s", "error unmarshaling printvarnal info request body: %s",
       "error storing printvarnal information : %s", "error marshalling printvarnal details: %s",
       "invalid printvarnal info content"});
}

RouteHandler ArvoServer::HandleEnrolmentData() {
  return StationRoute<api::EnrolmentInfo, model::EnrolmentInfo>(
      stationService_,
      {"error reading enrolment info from request body: %s", "error unmarshaling enrolment info from request body: %s",
       "error creating/writing enrolment info to file: %s", "error marshalling enrolment details: %s",
       "invalid enrolment info content"});
}

RouteHandler ArvoServer::HandleStationSettingsData() {
  return StationRoute<api::StationSettingsInfo, model::StationSettingsInfo>(
      stationService_,
      {"error reading station settings info from request body: %s",
       "error unmarshaling station settings info from request body: %s",
       "error creating/writing station settings info to file: %s", "error marshalling station settings details: %s",
       "invalid station settings info content"});
}

RouteHandler ArvoServer::HandleChargesData() {
  return StationRoute<api::ChargesInfo, model::ChargesInfo>(
      stationService_,
      {"error reading charges info request body: %s", "error unmarshaling charges info request body: %s",
       "error storing charges information : %s", "error marshalling charges details: %s",
       "invalid charges info content"});
}

RouteHandler ArvoServer::HandleChecksumData() {
  return StationRoute<api::ChecksumInfo, model::ChecksumInfo>(
      stationService_,
      {"error reading checksum properties request body: %s", "error unmarshaling checksum request body: %s",
       "error creating checksum file: %s", "error marshalling checksum details: %s", "invalid checksum info content"});
}

}  // namespace updagent::arvoserver
