#include "platform/ipp/memory.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace platform::ipp {
namespace {

void* Aligned(std::int64_t count, std::int64_t elementSize) {
  if (count < 1) return nullptr;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 2;
  if (count > (kLimit - kAlignment) / elementSize) return nullptr;
  std::int64_t bytes = (count * elementSize + kAlignment - 1) / kAlignment * kAlignment;
  if (static_cast<std::uint64_t>(bytes) > std::numeric_limits<std::size_t>::max()) return nullptr;
  return std::aligned_alloc(kAlignment, static_cast<std::size_t>(bytes));
}

}  // namespace

float* Malloc32f(std::int64_t count) { return static_cast<float*>(Aligned(count, sizeof(float))); }
double* Malloc64f(std::int64_t count) { return static_cast<double*>(Aligned(count, sizeof(double))); }
std::uint8_t* Malloc8u(std::int64_t count) { return static_cast<std::uint8_t*>(Aligned(count, 1)); }
void Free(void* block) { std::free(block); }

}  // namespace platform::ipp
