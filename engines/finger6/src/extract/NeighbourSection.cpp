/*
 * Packs the neighbour slots of the minutiae into one bit stream appended to a byte vector. After a
 * short header, each minutia gives its slot codes, then the lowest neighbour number and a bit
 * width, then the neighbours as offsets from that lowest number. PackNeighbourSection visits the
 * slots twice in the same order, as the offsets need the range found on the first visit.
 */
#include "finger6/extract/NeighbourSection.h"

#include <algorithm>

#include "finger6/BitFields.h"
#include "finger6/extract/TemplateBody.h"

namespace finger6 {
namespace {

constexpr std::uint32_t kNoNeighbourBase = 2550;

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out), start_(out.size()), at_(out.size()) {}
  void put(std::uint32_t value, int n) {
    // Leaves room for n more bits after those already in the current byte; n = 4 grows to 3 bytes
    // from at_.
    out_.resize(at_ + std::size_t(n + 15) / 8 + 1);
    PutBits(out_.data(), at_, bit_, value, n);
  }
  // Bytes begun, rounded up to a multiple of 4; the padding is zero.
  std::size_t finish() {
    const std::size_t used = at_ - start_ + (bit_ ? 1 : 0);
    // 5 bytes used become a length of 8.
    const std::size_t length = (used + 3) / 4 * 4;
    out_.resize(start_ + length);
    std::fill(out_.begin() + std::ptrdiff_t(start_ + used), out_.end(), 0);
    return length;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t start_, at_;
  int bit_ = 0;
};

}  // namespace

int StoredSlots(int row, std::uint8_t type) {
  if (row > 0) return 2;
  return type == 1 ? 1 : type == 0 ? 3 : 4;
}

std::size_t PackNeighbourSection(std::vector<std::uint8_t>& out, std::span<const MinutiaRows> minutiae,
                                 int templateSize) {
  BitWriter w(out);
  const int b = BitsNeeded(std::uint32_t(minutiae.size()));
  const int bb = BitsNeeded(std::uint32_t(b));
  for (std::uint32_t v : {4u, 3u, 2u, 1u, std::uint32_t(b), std::uint32_t(bb)}) w.put(v, 4);
  for (const MinutiaRows& m : minutiae) {
    std::uint32_t first = kNoNeighbourBase, last = 0;
    bool any = false;
    const int rows = std::min<int>(templateSize, int(m.rows.size()));
    auto each = [&](auto&& visit) {
      for (int r = 0; r < templateSize; ++r)
        for (int s = 0; s < StoredSlots(r, m.type); ++s)
          visit(r < rows ? m.rows[std::size_t(r)][std::size_t(s)] : NeighbourSlot{});
    };
    each([&](const NeighbourSlot& slot) {
      if (slot.code == 0) {
        w.put(0, 2);
        return;
      }
      if ((slot.code & 3) == 3) {
        w.put(slot.code, 4);
        w.put(slot.shortChord, 1);
      } else {
        w.put(slot.code, 3);
      }
      const std::uint32_t n = std::uint32_t(slot.neighbour);
      first = any ? std::min(first, n) : n;
      last = any ? std::max(last, n) : n;
      any = true;
    });
    // Neighbours 40, 47 and 43 have a span of 7 and are stored as 0, 7 and 3.
    const int r = any ? BitsNeeded(last - first) : 0;
    w.put(first, b);
    w.put(std::uint32_t(r), bb);
    each([&](const NeighbourSlot& slot) {
      if (slot.code != 0) w.put(std::uint32_t(slot.neighbour) - first, r);
    });
  }
  return w.finish();
}

}  // namespace finger6
