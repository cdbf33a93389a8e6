// The packet module's logger: one module-wide reference to the service's
// structured logger. Each entry's message is the text; the event name goes
// into the field "event", so every key of a line is there once. Logging
// before SetLogger throws std::logic_error (a fatal fault of the calling
// task). Safe for concurrent use.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "updagent/applogger/logger.h"
#include "updagent/error.h"
#include "updagent/tq_enrollment_sync/pserr/pserr.h"

namespace updagent::tq_enrollment_sync::logger {

using Fields = std::vector<applogger::LogField>;

void SetLogger(std::shared_ptr<applogger::Logger> logger);
// The logger in use; null before SetLogger.
std::shared_ptr<applogger::Logger> GetLogger();

void Info(std::string_view event, std::string_view message, Fields fields = {});
void Debug(std::string_view event, std::string_view message, Fields fields = {});
void Warn(std::string_view event, std::string_view message, Fields fields = {});
// Fields: "event", "error" (the error's text, empty without one), then `fields`.
void Error(std::string_view event, std::string_view message, const updagent::Error& err, Fields fields = {});
// As above, with "nestedError" after "event" when the error has a nested error.
void Error(std::string_view event, std::string_view message, const pserr::PacketStoreError& err,
           Fields fields = {});

// Event names of the module.
inline constexpr std::string_view PacketServiceEvent = "PacketServiceEvent";
inline constexpr std::string_view PacketServiceErrorEvent = "PacketServiceErrorEvent";
inline constexpr std::string_view PacketMigrationEvent = "PacketMigrationEvent";
inline constexpr std::string_view PacketMigrationErrorEvent = "PacketMigrationErrorEvent";
inline constexpr std::string_view PacketSyncEvent = "PacketSyncEvent";
inline constexpr std::string_view PacketSyncErrorEvent = "PacketSyncErrorEvent";
inline constexpr std::string_view PacketSyncSkipEvent = "PacketSyncSkipEvent";
inline constexpr std::string_view PacketUploadEvent = "PacketUploadEvent";
inline constexpr std::string_view PacketUploadErrorEvent = "PacketUploadErrorEvent";
inline constexpr std::string_view PacketUploadRetryEvent = "PacketUploadRetryEvent";
inline constexpr std::string_view PacketUploadSkipEvent = "PacketUploadSkipEvent";
inline constexpr std::string_view PacketStatusEvent = "PacketStatusEvent";
inline constexpr std::string_view PacketStatusFromEvent = "PacketStatusFromEvent";
inline constexpr std::string_view PacketStatusFromErrorEvent = "PacketStatusFromErrorEvent";
inline constexpr std::string_view PacketStatusByEidsEvent = "PacketStatusByEidsEvent";
inline constexpr std::string_view PacketStatusByEidsErrorEvent = "PacketStatusByEidsErrorEvent";
inline constexpr std::string_view RemediateEvent = "RemediateEvent";
inline constexpr std::string_view RemediateErrorEvent = "RemediateErrorEvent";
inline constexpr std::string_view SkipReportEvent = "SkipReportEvent";
inline constexpr std::string_view SkipReportErrEvent = "SkipReportErrEvent";

// The packet store's own events.
inline constexpr std::string_view PacketStoreWarnEvent = "PacketStoreWarnEvent";
inline constexpr std::string_view PacketStoreErrorEvent = "PacketStoreErrorEvent";
inline constexpr std::string_view PacketStoreScanEvent = "PacketStoreScanEvent";
inline constexpr std::string_view PacketScanEvent = "PacketScanEvent";
inline constexpr std::string_view EnrollmentDetailsWarnEvent = "EnrollmentDetailsWarnEvent";
inline constexpr std::string_view SetApprovedStatusEvent = "SetApprovedStatusEvent";
inline constexpr std::string_view SetSyncStatusEvent = "SetSyncStatusEvent";
inline constexpr std::string_view SetUploadStatusEvent = "SetUploadStatusEvent";
inline constexpr std::string_view SetProcessingStatusEvent = "SetProcessingStatusEvent";

}  // namespace updagent::tq_enrollment_sync::logger
