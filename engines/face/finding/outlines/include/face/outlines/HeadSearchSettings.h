#pragma once
// The exported finder settings of the head search (ids 26 to 29): each
// writes one member of the head locator after a range check. Names are the
// exported ones; the members they write are the locator's size-derived step
// switch (26), step (27), size-derived level switch (28) and level count (29).
#include <cstdint>

#include "face/outlines/Head2KInt.h"

namespace Calder {

inline constexpr int32_t kFirstHeadSetting = 26;
inline constexpr int32_t kLastHeadSetting = 29;

// "voltraAutoHeadSizeLevels" .. "voltraHeadSizeStep"; null for other ids.
const char* HeadSearchSettingName(int32_t id);

// 0 when written; 3 for a value out of range (26, 28: 0 or 1; 27, 29: above
// 0) or an id outside 26..29, and nothing changes.
int32_t SetHeadSearchSetting(CHead2KInt& head, int32_t id, int32_t value);
// 0 and the value, or 3 for an id outside 26..29.
int32_t GetHeadSearchSetting(const CHead2KInt& head, int32_t id, int32_t& value);

}  // namespace Calder
