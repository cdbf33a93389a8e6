// The finder's settings table: for each exported setting id its rule (range
// and the code for a value outside it), the parameter it stores into and how
// the value is held there. SetSetting, GetSetting and the tests read the
// same table.
#pragma once

#include <cstdint>
#include <span>

#include "Calder/VoltraTypes.h"
#include "FinderParameters.h"

namespace Calder {

enum class SettingForm : int32_t {
  Plain,     // stored as given
  Inverted,  // stored as 1 - value (yaw search "off" flag)
  Yaw90,     // stored as 90 - value
};

struct SettingRule {
  int32_t id;
  const char* name;
  int32_t min;
  int32_t max;
  CldVoltraCode rejectCode;
  int32_t FinderParameters::*field;  // null: not supported (code 2)
  SettingForm form;
};

inline constexpr int32_t kSettingCount = 34;

std::span<const SettingRule> SettingRules();

// Range check and store; the rule's code (nothing stored), 2 for the
// unsupported setting, 3 for an unknown id.
CldVoltraCode StoreSetting(FinderParameters& p, int32_t id, int32_t value);
// The value in the form StoreSetting takes; 2 and 3 as StoreSetting
// (value untouched).
CldVoltraCode ReadSetting(const FinderParameters& p, int32_t id, int32_t& value);

}  // namespace Calder
