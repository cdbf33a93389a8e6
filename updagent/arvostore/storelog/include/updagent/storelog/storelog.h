// Log output of the station store packages (encrypter, store, records, services).
//
// Every message is a finished text. Messages go to one process-wide sink: the
// service logger (applogger), unless a test puts its own in place to look at what
// was logged. Safe for concurrent use.
#pragma once

#include <functional>
#include <string_view>

namespace updagent::storelog {

enum class Level { Debug, Info, Warn, Error };

using Sink = std::function<void(Level, std::string_view message)>;

// Replaces the sink; an empty sink drops every message. Returns the previous sink.
Sink SetSink(Sink sink);

void Debug(std::string_view message);
void Info(std::string_view message);
void Warn(std::string_view message);
void Error(std::string_view message);

}  // namespace updagent::storelog
