#include "imaging-toolkit/Allocation.h"

#include <climits>

namespace Nuvx {

namespace {
thread_local int failCountdownC = 0;
}

void failAllocationAfter(int nA) {
  failCountdownC = nA < 0 ? 0 : nA;
}

bool alloc_detail::refuseAllocation(std::uint64_t bytesA) {
  if (failCountdownC > 0 && --failCountdownC == 0) return true;
  return bytesA > std::uint64_t(INT32_MAX);
}

}  // namespace Nuvx
