// The default finger module: the finger engine library Fylgor7, loaded on
// first use. One module serves all CldFinger objects; engine contexts come
// from a pool, one per calling thread at a time.
#pragma once

#include "CvaFinger/CldFinger.h"

#include <memory>

namespace wtfpt::detail {

// The module, made once; a missing library or export throws
// std::runtime_error "Finger engine not available: libFylgor7.so: <text>"
// and is tried again on the next call. Hidden, so that a second copy of this
// library keeps its own default.
__attribute__((visibility("hidden"))) std::shared_ptr<FingerModule> engineFingerModule();

}  // namespace wtfpt::detail
