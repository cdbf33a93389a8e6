#include "updagent/tq_enrollment_sync/process/eid_list.h"

namespace updagent::tq_enrollment_sync::process {

std::string FormatList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    out += items[i];
  }
  return out + "]";
}

}  // namespace updagent::tq_enrollment_sync::process
