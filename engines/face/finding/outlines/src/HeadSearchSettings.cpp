/*
 * Gives access by numeric id to four search settings of a CHead2KInt, through a table of member
 * pointers that the name, set and get functions share.
 */
#include "face/outlines/HeadSearchSettings.h"

namespace Calder {
namespace {

constexpr int32_t kRejected = 3;

struct HeadSetting {
  const char* name;
  int32_t CHead2KInt::*member;
  bool flag;  // 0 or 1; otherwise above 0
};

// Rows are indexed by id - kFirstHeadSetting, so their order and number must match the id range.
constexpr HeadSetting kHeadSettings[] = {
    {"voltraAutoHeadSizeLevels", &CHead2KInt::stepFromSize, true},
    {"voltraHeadSizeLevels", &CHead2KInt::reduction, false},
    {"voltraAutoHeadSizeStep", &CHead2KInt::levelsFromSize, true},
    {"voltraHeadSizeStep", &CHead2KInt::levelCount, false},
};

const HeadSetting* Find(int32_t id) {
  if (id < kFirstHeadSetting || id > kLastHeadSetting) return nullptr;
  return &kHeadSettings[id - kFirstHeadSetting];
}

}  // namespace

const char* HeadSearchSettingName(int32_t id) {
  const HeadSetting* s = Find(id);
  return s ? s->name : nullptr;
}

// A rejected value leaves the member as it was. A stored reduction or levelCount lasts only while
// its size-based calculation is off, because FindHeads otherwise recomputes it.
int32_t SetHeadSearchSetting(CHead2KInt& head, int32_t id, int32_t value) {
  const HeadSetting* s = Find(id);
  if (s == nullptr) return kRejected;
  if (s->flag ? (value != 0 && value != 1) : value <= 0) return kRejected;
  head.*(s->member) = value;
  return 0;
}

int32_t GetHeadSearchSetting(const CHead2KInt& head, int32_t id, int32_t& value) {
  const HeadSetting* s = Find(id);
  if (s == nullptr) return kRejected;
  value = head.*(s->member);
  return 0;
}

}  // namespace Calder
