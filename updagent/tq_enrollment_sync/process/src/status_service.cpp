#include "updagent/tq_enrollment_sync/process/status_service.h"

#include <algorithm>

#include "updagent/format/sprintf.h"
#include "updagent/jsonkit/json.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"

namespace updagent::tq_enrollment_sync::process {

using applogger::field::Int;
using applogger::field::Json;
using applogger::field::String;
using format::Sprintf;
using logger::Fields;

namespace {

pserr::PacketStoreError StatusAsStoreError(const apishared::ApiError& error) {
  if (!error) return {};
  return pserr::PacketStoreError(error.ShortName(), error.Error(), error.NestedError());
}

template <class T>
std::string JsonOf(const T& value) {
  auto text = jsonkit::Marshal(value);
  return text.ok() ? *text : "null";
}

void logStatusFromEvent(std::string_view message, const apishared::ApiError& error, const std::string& requestId,
                        const std::optional<format::Time>& time, const std::string& eid, Fields extra = {}) {
  Fields fields{String("requestId", requestId), String("fromTime", TimeText(time)), String("fromEid", eid)};
  fields.insert(fields.end(), extra.begin(), extra.end());
  if (error) {
    logger::Error(logger::PacketStatusFromErrorEvent, message, StatusAsStoreError(error), std::move(fields));
  } else {
    logger::Info(logger::PacketStatusFromEvent, message, std::move(fields));
  }
}

void logStatusByEidsEvent(std::string_view message, const apishared::ApiError& error, const std::string& requestId,
                          const std::optional<std::vector<std::string>>& eids,
                          const std::optional<std::vector<apienrolmentstatus::EidError>>& erroredEids) {
  Fields fields{String("requestId", requestId), Json("eids", JsonOf(eids)), Json("erroredEids", JsonOf(erroredEids))};
  if (error) {
    logger::Error(logger::PacketStatusByEidsErrorEvent, message, StatusAsStoreError(error), std::move(fields));
  } else {
    logger::Info(logger::PacketStatusByEidsEvent, message, std::move(fields));
  }
}

void logStatusErrorEvent(std::string_view event, std::string_view message, const pserr::PacketStoreError& error,
                         const std::string& requestId, Fields fields) {
  fields.insert(fields.begin(), String("requestId", requestId));
  logger::Error(event, message, error, std::move(fields));
}

}  // namespace

std::string TimeText(const std::optional<format::Time>& time) {
  if (!time) return "";
  const std::string text = time->String();
  const std::int32_t offset = time->OffsetSeconds();
  return text + " " + (offset == 0 ? std::string("UTC") : text.substr(text.rfind(' ') + 1));
}

bool isTimeChanged(const std::optional<format::Time>& a, const std::optional<format::Time>& b) {
  if (a.has_value() != b.has_value()) return true;
  return a && !a->Equal(*b);
}

bool shouldQueryNextPage(const std::string& nextEid, const std::string& cursorEid,
                         const std::optional<format::Time>& nextTime, const std::optional<format::Time>& cursorTime) {
  return nextEid != cursorEid || isTimeChanged(nextTime, cursorTime);
}

PacketStatusService::PacketStatusService(ps::PacketStore& packetStore,
                                         std::shared_ptr<const arvoclient::ArvoClient> arvoClient,
                                         config::EnvConfig conf,
                                         std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationDetails)
    : packetStore_(packetStore),
      arvoClient_(std::move(arvoClient)),
      conf_(conf),
      registrationDetails_(std::move(registrationDetails)) {}

void PacketStatusService::Start(const Sleeper& sleep) {
  logger::Info(logger::PacketStatusEvent, "starting packet status service");
  Cursor cursor{std::nullopt, std::string(ps::kZeroEid)};
  int idle = 0;
  ps::Eid nextByEidStart = ps::ZeroEid();
  for (;;) {
    if (!(arvoClient_->IsOnline() && registrationDetails_->IsRegistered())) {
      if (!sleep(kNotReadyWait)) return;
      continue;
    }
    const std::string agencyId = registrationDetails_->GetAgencyId();
    const std::string stationId = registrationDetails_->GetStationId();
    if (agencyId != agencyId_ || stationId != stationId_) {
      auto [eid, time] = packetStore_.LastEidWithProcessingStatus(agencyId, stationId);
      cursor = {time, eid.String()};
      agencyId_ = agencyId;
      stationId_ = stationId;
    }
    Cursor next = fetchPacketProcessingStatusChangesFrom(cursor);
    if (shouldQueryNextPage(next.eid, cursor.eid, next.time, cursor.time)) {
      if (!sleep(kPageWait)) return;
      cursor = std::move(next);
      continue;
    }
    if (idle == 0) {
      reportSkippedPackets(remediate());
      nextByEidStart = fetchPacketProcessingStatusByEids(nextByEidStart);
    }
    if (!sleep(std::chrono::minutes(conf_.PacketStatusDelayInMin))) return;
    idle = (idle + 1) % kIdleCyclesPerHousekeeping;
  }
}

PacketStatusService::Cursor PacketStatusService::fetchPacketProcessingStatusChangesFrom(const Cursor& from) {
  auto result = arvoClient_->GetPacketStatusFrom(from.time, from.eid);
  if (result.error) {
    logStatusFromEvent("error fetching statusFrom request", result.error, result.requestId, from.time, from.eid);
    return from;
  }
  if (!result.response) return from;
  saveStatuses(*result.response, result.requestId, logger::PacketStatusFromErrorEvent);
  const auto count = result.response->EnrolmentStatuses ? result.response->EnrolmentStatuses->size() : 0;
  logStatusFromEvent("successfully attempted statusFrom call", {}, result.requestId, from.time, from.eid,
                     {Int("eidCount", static_cast<std::int64_t>(count))});
  return {result.response->NextTimestamp, result.response->NextEid};
}

void PacketStatusService::saveStatuses(const apienrolmentstatus::StatusResponse& response,
                                       const std::string& requestId, std::string_view event) {
  if (!response.EnrolmentStatuses) return;
  for (const auto& entry : *response.EnrolmentStatuses) {
    Fields fields{String("Eid", entry.Eid), Json("status", JsonOf(entry.Status))};
    auto [packet, found] = packetStore_.GetPacket(ps::Eid(entry.Eid));
    if (!found) {
      logStatusErrorEvent(event, "error updating packet status: packet not found", {}, requestId, std::move(fields));
    } else if (auto error = packet->SetProcessingStatus(entry.Status)) {
      logStatusErrorEvent(event, "error updating packet status", error, "", std::move(fields));
    }
  }
}

ps::Eid PacketStatusService::fetchPacketProcessingStatusByEids(const ps::Eid& start) {
  auto eids = packetStore_.EidsWithoutProcessingStatus(start, conf_.Api.MaxAllowedStatusEidsCount);
  if (eids.empty()) {
    logger::Debug(logger::PacketStatusByEidsEvent, "no eids available to fetch status");
    return ps::ZeroEid();
  }
  std::vector<const arvoclient::IEid*> asked;
  std::vector<std::string> texts;
  for (const auto& eid : eids) {
    asked.push_back(&eid);
    texts.push_back(eid.String());
  }
  auto result = arvoClient_->GetPacketStatusByEids(asked);
  if (result.error) {
    logStatusByEidsEvent("error fetching statusByEids", result.error, result.requestId, texts, std::nullopt);
    return start;
  }
  if (!result.response) return start;
  if (!result.response->Errors.empty()) {
    logStatusByEidsEvent("errored eids in statusByEids fetch", {}, result.requestId, std::nullopt,
                         result.response->Errors);
  }
  saveStatuses(*result.response, result.requestId, logger::PacketStatusByEidsErrorEvent);
  markEidsWithoutStatusChangeAsChecked(eids, *result.response, result.requestId, logger::PacketStatusByEidsErrorEvent);
  return eids.back();
}

void PacketStatusService::markEidsWithoutStatusChangeAsChecked(const std::vector<ps::Eid>& eids,
                                                               const apienrolmentstatus::StatusResponse& response,
                                                               const std::string& requestId, std::string_view event) {
  const auto& statuses = response.EnrolmentStatuses;
  for (const auto& eid : eids) {
    const bool answered = statuses && std::any_of(statuses->begin(), statuses->end(),
                                                  [&](const auto& entry) { return entry.Eid == eid.Text(); });
    if (answered) continue;
    auto [packet, found] = packetStore_.GetPacket(eid);
    if (found) {
      packet->SetProcessingStatusAsChecked(event);
    } else {
      logStatusErrorEvent(event, "error updating modified time for status file after last status check: packet not found",
                          {}, requestId, {String("Eid", eid.String())});
    }
  }
}

std::vector<ps::Eid> PacketStatusService::remediate() {
  auto result = arvoClient_->Remediate();
  if (result.error) {
    logger::Error(logger::RemediateErrorEvent, "error remediating", StatusAsStoreError(result.error),
                  {String("requestId", result.requestId)});
    return {};
  }
  std::vector<ps::Eid> reupload;
  if (result.response && result.response->ReUploadEids) {
    for (const auto& eid : *result.response->ReUploadEids) reupload.emplace_back(eid);
  }
  auto missing = packetStore_.MarkForReupload(reupload);
  logger::Info(logger::RemediateEvent, "remediating", {String("requestId", result.requestId)});
  return missing;
}

std::vector<apienrolment::SkippedEid> PacketStatusService::getSkippedEids() {
  std::vector<apienrolment::SkippedEid> skipped;
  for (const auto& packet : packetStore_.GetSkippedPackets()) {
    skipped.push_back({packet->Eid().String(), packet->GetSkipShortName(), packet->GetSkipNestedErr()});
  }
  return skipped;
}

void PacketStatusService::reportSkippedPackets(const std::vector<ps::Eid>& missing) {
  auto skipped = getSkippedEids();
  for (const auto& eid : missing) {
    skipped.push_back({eid.String(), std::string(ps::PacketMissingFromClient), std::string(kPacketMissingFromClientText)});
  }
  auto result = arvoClient_->ReportSkippedPackets(skipped);
  if (result.error) {
    logger::Error(logger::SkipReportErrEvent, "error while reporting skip packets", StatusAsStoreError(result.error),
                  {String("requestId", result.requestId)});
    return;
  }
  logger::Info(logger::SkipReportEvent, Sprintf("successfully reported %v skip packets", skipped.size()),
               {String("requestId", result.requestId)});
}

}  // namespace updagent::tq_enrollment_sync::process
