/*
 * Keeps the text for the latest result code: the code is mapped to a string id, the id goes to the
 * lookup, and the answer is stored.
 */
#include "finger6/ErrorText.h"

#include <array>
#include <utility>

namespace finger6 {

std::optional<std::int32_t> ErrorStringId(std::int32_t code) {
  static constexpr std::array<std::pair<std::int32_t, std::int32_t>, 27> kIds = {{
      {0, 102},      {1, 103},      {2, 113},      {6, 151},      {8, 115},      {10, 123},    {12, 117},
      {200, 144},    {2000, 118},   {1002, 105},   {1003, 114},   {1006, 120},   {1007, 121},  {1008, 152},
      {1010, 134},   {1012, 156},   {1014, 110},   {2002, 111},   {2020, 154},   {2022, 150},  {2024, 109},
      {10002, 119},  {12000, 122},  {12004, 122},  {22000, 137},  {22001, 138},  {22002, 148},
  }};
  for (const auto& [c, id] : kIds)
    if (c == code) return id;
  return std::nullopt;
}

bool ErrorText::setErrorText(std::int32_t code) {
  // These two codes leave the previous text in place and still count as success.
  if (code == 3 || code == 1000) return true;
  if (!lookup_) {
    lastText_ = "Error Description Unavailable.";
    return true;
  }
  const std::optional<std::int32_t> id = ErrorStringId(code);
  std::optional<std::string> text = id ? lookup_(*id) : std::nullopt;
  if (!text) {
    // An unmapped code and an id without text end here alike, so no stale message survives.
    lastText_.clear();
    return false;
  }
  if (text->size() > 255) text->resize(255);
  lastText_ = std::move(*text);
  return true;
}

}  // namespace finger6
