// "/updagent/operatordetails" and "/updagent/operatordetails/batch".
#include <algorithm>

#include "field_copy.h"
#include "handler_kit.h"
#include "query.h"
#include "updagent/api/operator_details.h"
#include "updagent/arvoservice/station_services.h"

namespace updagent::arvoserver {
namespace {

constexpr std::string_view kOperatorIdKey = "operatorId";
constexpr std::string_view kWrongOperatorMethod = "invalid operator details method: %s";
constexpr std::string_view kUnreadBody = "error reading operator details request body: %s";
constexpr std::string_view kUndecodableBody = "error unmarshaling operator details request body: %s";
constexpr std::string_view kReadFailure = "error reading operator details: %s";
constexpr std::string_view kEncodingFailure = "error marshalling operator details: %s";
constexpr std::string_view kStoreFailure = "error creating operator deatils for operator id %s: %s";
constexpr std::string_view kInvalidId = "error invalid operator id: %s";

// Ids become folder names under "operators": only those that name a folder there.
bool NamesOperatorFolder(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

std::shared_ptr<model::OperatorDetails> OperatorToModel(const std::string& id, const api::OperatorDetails& details) {
  auto record = std::make_shared<model::OperatorDetails>();
  record->ID = id;
  record->Name.value = details.Name;
  record->Mobile.value = details.Mobile;
  record->UID.value = details.UID;
  record->RegistrarName = details.RegistrarName;
  record->EnrolmentAgencyName = details.EnrolmentAgencyName;
  CopyFields(details.Location, record->Location);
  CopyFields(details.Station, record->Station);
  CopyFields(details.Center, record->Center);
  record->ClientType = details.ClientType;
  record->ClientVersion = details.ClientVersion;
  record->MachineCode = details.MachineCode;
  record->WhiteListedForBE = details.WhiteListedForBE;
  record->CreatedBy = details.CreatedBy;
  record->CreatedDate = details.CreatedDate;
  record->LastUpdatedBy = details.LastUpdatedBy;
  record->LastUpdatedDate = details.LastUpdatedDate;
  return record;
}

api::OperatorDetails OperatorFromModel(const model::OperatorDetails& record) {
  api::OperatorDetails details;
  details.Name = record.Name.value;
  details.Mobile = record.Mobile.value;
  details.UID = record.UID.value;
  details.RegistrarName = record.RegistrarName;
  details.EnrolmentAgencyName = record.EnrolmentAgencyName;
  CopyFields(record.Location, details.Location);
  CopyFields(record.Station, details.Station);
  CopyFields(record.Center, details.Center);
  details.ClientType = record.ClientType;
  details.ClientVersion = record.ClientVersion;
  details.MachineCode = record.MachineCode;
  details.WhiteListedForBE = record.WhiteListedForBE;
  details.CreatedBy = record.CreatedBy;
  details.CreatedDate = record.CreatedDate;
  details.LastUpdatedBy = record.LastUpdatedBy;
  details.LastUpdatedDate = record.LastUpdatedDate;
  return details;
}

// The operator's details as the answer carries them: none when not stored.
Result<std::optional<api::OperatorDetails>> ReadOperator(arvoservice::OperatorDetailsService& service,
                                                         const std::string& id) {
  auto stored = service.Get(id);
  if (!stored.ok()) return stored.error();
  if (!*stored) return std::optional<api::OperatorDetails>();
  return std::optional<api::OperatorDetails>(OperatorFromModel(**stored));
}

// The id of the single-operator route, or a failure already answered.
std::optional<std::string> OperatorId(const Request& request, Reply& reply) {
  std::string id = ParseQuery(request.rawQuery).First(kOperatorIdKey);
  if (id.empty()) {
    Fail(reply, kBadRequest, "error operator id is missing");
    return std::nullopt;
  }
  if (!NamesOperatorFolder(id)) {
    Fail(reply, kBadRequest, kInvalidId, id);
    return std::nullopt;
  }
  return id;
}

void GetOne(arvoservice::OperatorDetailsService& service, const Request& request, Reply& reply) {
  auto id = OperatorId(request, reply);
  if (!id) return;
  auto details = ReadOperator(service, *id);
  if (!details.ok()) return Fail(reply, kInternalError, kReadFailure, details.error());
  if (AnswerJson(reply, *details, kEncodingFailure)) applogger::Info("Successfully fetched operator details");
}

void PostOne(arvoservice::OperatorDetailsService& service, const Request& request, Reply& reply) {
  if (request.bodyError) return Fail(reply, kBadRequest, kUnreadBody, request.bodyError);
  auto id = OperatorId(request, reply);
  if (!id) return;
  std::optional<api::OperatorDetails> details;
  if (Error error = Decode(request.body, details)) return Fail(reply, kBadRequest, kUndecodableBody, error);
  if (!details) return Fail(reply, kBadRequest, "error invalid request body");
  if (Error error = service.Create(OperatorToModel(*id, *details))) {
    return Fail(reply, kInternalError, kStoreFailure, *id, error);
  }
  applogger::Info("Successfully stored operator details");
}

void GetBatch(arvoservice::OperatorDetailsService& service, const Request& request, Reply& reply) {
  Query query = ParseQuery(request.rawQuery);
  if (query.error) return Fail(reply, kInternalError, "error invalid request form: %s", query.error);
  const auto ids = query.Values(kOperatorIdKey);
  for (const auto& id : ids) {
    if (!NamesOperatorFolder(id)) return Fail(reply, kBadRequest, kInvalidId, id);
  }
  api::OperatorIDToDetailsMap answer;
  for (const auto& id : ids) {
    auto details = ReadOperator(service, id);
    if (!details.ok()) return Fail(reply, kInternalError, kReadFailure, details.error());
    answer[id] = std::move(*details);
  }
  if (AnswerJson(reply, answer, kEncodingFailure)) applogger::Info("Successfully fetched operator details");
}

void PostBatch(arvoservice::OperatorDetailsService& service, const Request& request, Reply& reply) {
  if (request.bodyError) return Fail(reply, kBadRequest, kUnreadBody, request.bodyError);
  api::OperatorIDToDetailsMap batch;
  if (Error error = Decode(request.body, batch)) return Fail(reply, kBadRequest, kUndecodableBody, error);
  if (batch.empty()) return Fail(reply, kBadRequest, "error invalid request body");
  // Checked whole before anything is stored.
  for (const auto& [id, details] : batch) {
    if (!NamesOperatorFolder(id)) return Fail(reply, kBadRequest, kInvalidId, id);
    if (!details) return Fail(reply, kBadRequest, "error invalid request body: no details for operator id %s", id);
  }
  for (const auto& [id, details] : batch) {
    if (Error error = service.Create(OperatorToModel(id, *details))) {
      return Fail(reply, kInternalError, kStoreFailure, id, error);
    }
  }
  applogger::Info("Successfully stored operator details");
}

}  // namespace

RouteHandler ArvoServer::HandleOperatorDetails() {
  return [this](const Request& request, Reply& reply) {
    if (request.method == "GET") return GetOne(operatorDetailsService_, request, reply);
    if (request.method == "POST") return PostOne(operatorDetailsService_, request, reply);
    Fail(reply, kBadRequest, kWrongOperatorMethod, request.method);
  };
}

RouteHandler ArvoServer::HandleOperatorDetailsBatch() {
  return [this](const Request& request, Reply& reply) {
    if (request.method == "GET") return GetBatch(operatorDetailsService_, request, reply);
    if (request.method == "POST") return PostBatch(operatorDetailsService_, request, reply);
    Fail(reply, kBadRequest, kWrongOperatorMethod, request.method);
  };
}

}  // namespace updagent::arvoserver
