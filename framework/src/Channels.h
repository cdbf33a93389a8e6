// The notification channels the data model reports to (error, warning,
// debug) and the framework debug level. A stand-in until the core library's
// channels and configuration are available; tests replace the sink.
// Safe for concurrent use.
#pragma once

#include <functional>
#include <string>

namespace wtidy::detail {

enum class Channel { error, warning, debug };

using ChannelSink = std::function<void(Channel, const std::string&)>;

void notify(Channel channelA, const std::string& textA);
// An empty sink restores the default (standard error).
void setChannelSink(ChannelSink sinkA);

int debugLevel();
void setDebugLevel(int levelA);

}  // namespace wtidy::detail
