#include "Channels.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

std::mutex sinkGuardS;
wtidy::detail::ChannelSink& sink() {
  static wtidy::detail::ChannelSink sinkS;
  return sinkS;
}
std::atomic<int> debugLevelS{0};

const char* nameOf(wtidy::detail::Channel channelA) {
  switch (channelA) {
    case wtidy::detail::Channel::error: return "ERROR";
    case wtidy::detail::Channel::warning: return "WARNING";
    case wtidy::detail::Channel::debug: return "DEBUG";
  }
  return "";
}
}  // namespace

namespace wtidy::detail {

void notify(Channel channelA, const std::string& textA) {
  std::lock_guard guard(sinkGuardS);
  if (sink()) {
    sink()(channelA, textA);
    return;
  }
  std::cerr << nameOf(channelA) << ": " << textA << '\n';
}

void setChannelSink(ChannelSink sinkA) {
  std::lock_guard guard(sinkGuardS);
  sink() = std::move(sinkA);
}

int debugLevel() { return debugLevelS.load(); }
void setDebugLevel(int levelA) { debugLevelS.store(levelA); }

}  // namespace wtidy::detail
