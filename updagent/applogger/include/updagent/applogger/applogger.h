// The service log: one logger for the whole process, set up once from the
// logger configuration file (or the built-in one), writing JSON lines to
// "svc-logs/tarnwick.log" under the client folder and its own failures to
// "svc-logs/tarnwick-error.log". Before set-up the level functions do nothing.
// All functions are safe for concurrent use.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "updagent/applogger/logger.h"
#include "updagent/error.h"

namespace updagent::applogger {

// Sets the logger up from the file at `configFilePath` (built-in configuration
// when it cannot be opened). Only the first call has an effect; later calls
// return the first call's result. A configuration that gives no working
// logger (invalid JSON, no or unknown level, unknown encoding) is returned as
// the error, and the logger is set up from the built-in configuration.
updagent::Error Initialize(const std::string& configFilePath);
// Publishes a ready logger in place of the set-up from a file (first call only).
updagent::Error InitializeWith(std::shared_ptr<Logger> logger);

void Info(std::string_view message);
void Error(std::string_view message);
void Warn(std::string_view message);
void Debug(std::string_view message);
updagent::Error Sync();

// The logger object for callers that add fields of their own; null before set-up.
std::shared_ptr<Logger> GetLogger();

// Makes a logger from configuration text, with the log files at the given paths
// whatever the configuration names.
Result<std::shared_ptr<Logger>> Build(std::string_view configText, const std::string& logPath,
                                      const std::string& errorLogPath, Logger::Clock now = {});

}  // namespace updagent::applogger
