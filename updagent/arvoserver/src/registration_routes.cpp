// "/updagent/registration" and "/updagent/deregistration".
#include "handler_kit.h"
#include "updagent/api/registration.h"
#include "updagent/arvoservice/registration_service.h"
#include "updagent/jsonencoder/jsonencoder.h"

namespace updagent::arvoserver {
namespace {

constexpr std::string_view kErrDeRegistrationInProgress = "ErrDeRegistrationInProgress";
constexpr std::string_view kErrStationRegistrationNotFound = "ErrStationRegistrationNotFound";

// The centre and the sequence number are never stored.
std::shared_ptr<model::Registration> RegistrationToModel(const api::RegistrationDetails& details) {
  auto record = std::make_shared<model::Registration>();
  record->Id.RegistrarId = details.Id.RegistrarId;
  record->Id.AgencyId = details.Id.AgencyId;
  record->Id.StationId = details.Id.StationId;
  record->RegistrarName = details.RegistrarName;
  record->AgencyName = details.AgencyName;
  record->TimeStamp = details.TimeStamp;
  record->MachineCode.RegisteredValue = details.MachineCode.RegisteredValue;
  record->MachineCode.Oem = details.MachineCode.Oem;
  record->MachineCode.RegisteredMode.value = details.MachineCode.RegisteredMode;
  record->MachineCode.PrimarySuffix.value = details.MachineCode.PrimarySuffix;
  record->MachineCode.SecondarySuffix.value = details.MachineCode.SecondarySuffix;
  record->MachineCode.SecondaryComponents.value = details.MachineCode.SecondaryComponents;
  return record;
}

api::RegistrationDetails RegistrationFromModel(const model::Registration& record) {
  api::RegistrationDetails details;
  details.Id = {record.Id.RegistrarId, record.Id.AgencyId, record.Id.StationId, record.Id.SequenceNumber};
  details.RegistrarName = record.RegistrarName;
  details.AgencyName = record.AgencyName;
  details.TimeStamp = record.TimeStamp;
  details.MachineCode = {record.MachineCode.RegisteredValue,       record.MachineCode.Oem,
                         record.MachineCode.RegisteredMode.value,  record.MachineCode.PrimarySuffix.value,
                         record.MachineCode.SecondarySuffix.value, record.MachineCode.SecondaryComponents.value};
  return details;
}

void GetRegistration(arvoservice::RegistrationService& service, Reply& reply) {
  auto stored = service.Get();
  if (stored.error) return Fail(reply, kInternalError, "error reading registration details: %s", stored.error);
  api::Registration answer;
  if (stored.registration) answer.RegistrationDetails = RegistrationFromModel(*stored.registration);
  if (stored.status) {
    answer.RegistrationStatusDetails =
        api::RegistrationStatusDetails{stored.status->DeRegistrationInProgress, stored.status->DeRegistrationStartTime};
  }
  auto text = jsonencoder::Marshal(answer);
  if (!text.ok()) return Fail(reply, kInternalError, "error marshalling registration details: %s", text.error());
  reply.body = std::move(*text);
}

void PostRegistration(arvoservice::RegistrationService& service, const Request& request, Reply& reply) {
  if (request.bodyError) {
    return Fail(reply, kBadRequest, "error reading registration request body: %s", request.bodyError);
  }
  api::Registration registration;
  if (Error error = Decode(request.body, registration)) {
    return Fail(reply, kBadRequest, "error unmarshaling registration request body: %s", error);
  }
  if (!registration.RegistrationDetails) return Fail(reply, kBadRequest, "error invalid request body");
  std::shared_ptr<model::RegistrationStatus> status;
  if (registration.RegistrationStatusDetails) {
    status = std::make_shared<model::RegistrationStatus>();
    status->DeRegistrationInProgress = registration.RegistrationStatusDetails->DeRegistrationInProgress;
    status->DeRegistrationStartTime = registration.RegistrationStatusDetails->DeRegistrationStartTime;
  }
  auto outcome = service.Create(RegistrationToModel(*registration.RegistrationDetails), status);
  if (outcome.error) {
    const int status = outcome.shortName == kErrDeRegistrationInProgress ? kBadRequest : kInternalError;
    return Fail(reply, status, "error creating registration: %s", outcome.error);
  }
}

// A de-registration step: 400 when the station has no registration.
void DeRegistrationStep(const arvoservice::Outcome& outcome, std::string_view message, Reply& reply) {
  if (!outcome.error) return;
  const int status = outcome.shortName == kErrStationRegistrationNotFound ? kBadRequest : kInternalError;
  Fail(reply, status, message, outcome.shortName, outcome.error);
}

}  // namespace

RouteHandler ArvoServer::HandleRegistration() {
  return [this](const Request& request, Reply& reply) {
    if (request.method == "GET") return GetRegistration(registrationService_, reply);
    if (request.method == "POST") return PostRegistration(registrationService_, request, reply);
    Fail(reply, kBadRequest, "invalid registration method: %s", request.method);
  };
}

RouteHandler ArvoServer::HandleDeRegistration() {
  return [this](const Request& request, Reply& reply) {
    if (request.method == "POST") {
      return DeRegistrationStep(registrationService_.StartDeRegistration(), "error starting de registration: %s: %s",
                                reply);
    }
    if (request.method == "DELETE") {
      return DeRegistrationStep(registrationService_.CompleteDeRegistration(),
                                "error completing de registration: %s: %s", reply);
    }
    Fail(reply, kBadRequest, "invalid de registration method type: %s", request.method);
  };
}

}  // namespace updagent::arvoserver
