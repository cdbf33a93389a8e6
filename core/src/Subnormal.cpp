#include "core/Subnormal.h"

#include "core/PerfCount.h"

#include <cstring>
#include <vector>
#include <xmmintrin.h>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr unsigned flushToZeroC = 0x8000;
constexpr unsigned denormalsAreZeroC = 0x0040;

void sweep(std::vector<double>& aA) {
  for (int pass = 0; pass < 1000; ++pass) {
    for (std::size_t i = 2; i < 99999; ++i) aA[i] = (aA[i - 2] + aA[i - 1] + aA[i]) * 0.3333333333333333;
  }
}

}  // namespace

namespace kqutl {

Subnormal::Subnormal() : messagesM(std::make_unique<std::ostringstream>()) {}
Subnormal::~Subnormal() = default;

void Subnormal::clear() { messagesM = std::make_unique<std::ostringstream>(); }

void Subnormal::ftzOn() { _mm_setcsr(_mm_getcsr() | flushToZeroC | denormalsAreZeroC); }
void Subnormal::ftzOff() { _mm_setcsr(_mm_getcsr() & ~(flushToZeroC | denormalsAreZeroC)); }

bool Subnormal::isdenorm(double* xA) {
  unsigned long long bits;
  std::memcpy(&bits, xA, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0 && (bits & 0x000FFFFFFFFFFFFFull) != 0;
}

void Subnormal::run() {
  std::vector<double> a(100000, 0.0);
  a[0] = 1.0;
  PerfCount watch;
  watch.restart();
  sweep(a);
  const double slow = watch.elapsedSec();
  watch.restart();
  std::fill(a.begin(), a.end(), 1e-50);
  a[0] = 1.0;
  sweep(a);
  const double fast = watch.elapsedSec();
  const double ratio = slow / fast;
  ftzOkM = ratio < 2;
  *messagesM << "total slow: " << slow << " fast: " << fast << std::endl;
  *messagesM << "slow/fast=" << ratio << std::endl;
}

void save_FPU_MMX_SSE_state(unsigned char*) {}
void restore_FPU_MMX_SSE_state(unsigned char*) {}

}  // namespace kqutl
