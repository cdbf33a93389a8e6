#include "CrtRandom.h"

#include "platform/common/CrtRandom.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
struct FrameworkOwner;
platform::CrtRandom& generator() { return platform::threadCrtRandom<FrameworkOwner>(); }
}  // namespace

namespace wtidy::detail {

int crtRand() { return generator().next(); }

void crtSrand(unsigned seedA) { generator().seed(seedA); }

}  // namespace wtidy::detail
