// The classifications of the latest extractions of the default finger
// module, each under the exact grey image and resolution it came from.
#pragma once

#include "CvaFinger/CldFinger.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

namespace wtfpt::detail {

// The engine's classification of a type-0 template does not depend on the
// finger position or impression, so an rpb asked for an image that was just
// extracted takes its entry instead of extracting again. An entry is taken
// once; when full, the oldest goes. Safe for concurrent use.
class RecentClassifications {
public:
  void remember(std::vector<std::uint8_t> greyA, unsigned widthA, unsigned heightA, int resolutionA,
                const RqMClassification& foundA) {
    const std::lock_guard<std::mutex> lock(mutexM);
    if (entriesM.size() == capacityC) entriesM.erase(entriesM.begin());
    entriesM.push_back({std::move(greyA), widthA, heightA, resolutionA, foundA});
  }

  std::optional<RqMClassification> take(const std::vector<std::uint8_t>& greyA, unsigned widthA, unsigned heightA,
                                        int resolutionA) {
    const std::lock_guard<std::mutex> lock(mutexM);
    for (auto entry = entriesM.rbegin(); entry != entriesM.rend(); ++entry) {
      if (entry->width != widthA || entry->height != heightA || entry->resolution != resolutionA ||
          entry->grey != greyA)
        continue;
      const RqMClassification found = entry->found;
      entriesM.erase(std::next(entry).base());
      return found;
    }
    return std::nullopt;
  }

private:
  // One per creation running at once, as many as are likely.
  static constexpr std::size_t capacityC = 8;
  struct Entry {
    std::vector<std::uint8_t> grey;
    unsigned width, height;
    int resolution;
    RqMClassification found;
  };
  std::mutex mutexM;
  std::vector<Entry> entriesM;
};

}  // namespace wtfpt::detail
