// The face engine's version text. No state; any thread may call it.
#pragma once

#include "Calder/CldVoltraApi.h"

namespace Calder {

class CLDVOLTRA_API VoltraProductInfo {
 public:
  VoltraProductInfo() = default;
  VoltraProductInfo(const VoltraProductInfo&) = default;
  // Copies nothing: the class has no data.
  VoltraProductInfo& operator=(const VoltraProductInfo& other);
  static const char* GetVersion();
};

}  // namespace Calder
