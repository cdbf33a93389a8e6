#include "updagent/tq_enrollment_sync/logger/logger.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace updagent::tq_enrollment_sync::logger {
namespace {

std::mutex loggerMutex;
std::shared_ptr<applogger::Logger> moduleLogger;

std::shared_ptr<applogger::Logger> requireLogger() {
  auto current = GetLogger();
  if (!current) throw std::logic_error("[enrolment sync and upload] logger is not initialised");
  return current;
}

void logAt(applogger::Level level, std::string_view event, std::string_view message, Fields fields) {
  auto current = requireLogger();
  if (!current->Enabled(level)) return;
  fields.insert(fields.begin(), applogger::field::String("event", event));
  current->Log(level, message, fields);
}

void logError(std::string_view event, std::string_view message, const updagent::Error* nested,
              const std::string& errorText, Fields fields) {
  auto current = requireLogger();
  Fields head;
  head.push_back(applogger::field::String("event", event));
  if (nested && *nested) head.push_back(applogger::field::String("nestedError", nested->Text()));
  head.push_back(applogger::field::String("error", errorText));
  fields.insert(fields.begin(), std::make_move_iterator(head.begin()), std::make_move_iterator(head.end()));
  current->Error(message, fields);
}

}  // namespace

void SetLogger(std::shared_ptr<applogger::Logger> logger) {
  std::lock_guard lock(loggerMutex);
  moduleLogger = std::move(logger);
}

std::shared_ptr<applogger::Logger> GetLogger() {
  std::lock_guard lock(loggerMutex);
  return moduleLogger;
}

void Info(std::string_view event, std::string_view message, Fields fields) {
  logAt(applogger::Level::kInfo, event, message, std::move(fields));
}

void Debug(std::string_view event, std::string_view message, Fields fields) {
  logAt(applogger::Level::kDebug, event, message, std::move(fields));
}

void Warn(std::string_view event, std::string_view message, Fields fields) {
  logAt(applogger::Level::kWarn, event, message, std::move(fields));
}

void Error(std::string_view event, std::string_view message, const updagent::Error& err, Fields fields) {
  logError(event, message, nullptr, err ? err.Text() : std::string(), std::move(fields));
}

void Error(std::string_view event, std::string_view message, const pserr::PacketStoreError& err, Fields fields) {
  logError(event, message, &err.NestedError(), err ? err.Error() : std::string(), std::move(fields));
}

}  // namespace updagent::tq_enrollment_sync::logger
