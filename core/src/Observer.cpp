#include "core/Observable.h"

namespace kqutl {

const char* const Observer::revisionS = "%version: 1 %";

Observer::~Observer() = default;

}  // namespace kqutl
