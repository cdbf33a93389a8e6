/*
 * Reports a fixed version string; assignment copies nothing and returns the target.
 */
#include "Calder/VoltraProductInfo.h"

namespace Calder {

VoltraProductInfo& VoltraProductInfo::operator=(const VoltraProductInfo&) { return *this; }

const char* VoltraProductInfo::GetVersion() { return "Voltra 9.5.2010.161"; }

}  // namespace Calder
