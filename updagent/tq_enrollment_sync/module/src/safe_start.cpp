#include "updagent/tq_enrollment_sync/safe_start.h"

#include <exception>
#include <string>

#include "updagent/format/sprintf.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"

namespace updagent::tq_enrollment_sync {

using format::Sprintf;

namespace {

// Runs the task; the fault's description, or empty when it returned.
std::optional<std::string> runCatching(const std::function<void()>& task) {
  try {
    task();
    return std::nullopt;
  } catch (const std::exception& fault) {
    return std::string(fault.what());
  } catch (...) {
    return std::string("unknown fault");
  }
}

}  // namespace

void safeStart(std::string_view name, std::int64_t attempts, const std::function<void()>& task,
               const process::Sleeper& sleep) {
  for (;;) {
    auto fault = runCatching(task);
    if (!fault) return;
    const updagent::Error error(Sprintf("panic from %v start, %v", name, *fault));
    logger::Error(logger::PacketServiceErrorEvent, Sprintf("error starting %v", name), error);
    if (attempts == 0) {
      logger::Error(logger::PacketServiceErrorEvent, Sprintf("reached max attempts starting %v", name), error);
      return;
    }
    logger::Info(logger::PacketServiceEvent, Sprintf("waiting for 1 minute before attempting %v restart", name));
    if (!sleep(kRestartWait)) return;
    --attempts;
    logger::Info(logger::PacketServiceEvent, Sprintf("starting %v, number of attempts remaining %d", name, attempts));
  }
}

}  // namespace updagent::tq_enrollment_sync
