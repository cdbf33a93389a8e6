#include "updagent/win_svc/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace updagent {

std::string FormatFatal(std::string_view message, std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line = stamp + std::string(message);
  if (line.back() != '\n') line += '\n';
  return line;
}

void Fatal(std::string_view message) {
  std::string line = FormatFatal(message, std::time(nullptr));
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace updagent
