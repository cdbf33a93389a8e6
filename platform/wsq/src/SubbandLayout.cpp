#include "SubbandLayout.h"

namespace wsq::detail {
namespace {

class LayoutBuilder {
public:
  explicit LayoutBuilder(SubbandLayout& outA) : outM(outA) {}

  // Splits nodeA and returns its four children in raster order: low x / low
  // y first (in frequency), high x / high y last.
  std::array<SplitNode, 4> split(const SplitNode& nodeA) {
    outM.nodes.push_back(nodeA);
    const Rect& r = nodeA.rect;
    int firstWidth = nodeA.reversedX ? r.width / 2 : (r.width + 1) / 2;
    int firstHeight = nodeA.reversedY ? r.height / 2 : (r.height + 1) / 2;
    std::array<SplitNode, 4> children;
    for (int i = 0; i < 4; ++i) {
      bool right = i & 1;
      bool bottom = i & 2;
      Rect c;
      c.x = right ? r.x + firstWidth : r.x;
      c.y = bottom ? r.y + firstHeight : r.y;
      c.width = right ? r.width - firstWidth : firstWidth;
      c.height = bottom ? r.height - firstHeight : firstHeight;
      children[i] = SplitNode{c, right, bottom};
    }
    return children;
  }

  // Two levels of splits: sixteen subbands numbered quadrant by quadrant.
  // With splitFirstA the first one is split once more into firstA .. firstA+3
  // and the others follow from firstA + 4.
  void sixteen(const SplitNode& nodeA, int firstA, bool splitFirstA) {
    auto quadrants = split(nodeA);
    int index = firstA + (splitFirstA ? 3 : 0);
    for (int q = 0; q < 4; ++q) {
      auto cells = split(quadrants[q]);
      for (int c = 0; c < 4; ++c, ++index) {
        if (q == 0 && c == 0 && splitFirstA) {
          four(cells[0], firstA);
          continue;
        }
        outM.subbands[index] = cells[c].rect;
      }
    }
  }

  void four(const SplitNode& nodeA, int firstA) {
    auto cells = split(nodeA);
    for (int c = 0; c < 4; ++c) outM.subbands[firstA + c] = cells[c].rect;
  }

private:
  SubbandLayout& outM;
};

}  // namespace

SubbandLayout subbandLayout(int widthA, int heightA) {
  SubbandLayout layout;
  LayoutBuilder builder(layout);
  auto halves = builder.split(SplitNode{Rect{0, 0, widthA, heightA}, false, false});
  auto quarters = builder.split(halves[0]);
  builder.sixteen(quarters[0], 0, true);
  builder.sixteen(quarters[1], 19, false);
  builder.sixteen(quarters[2], 35, false);
  layout.subbands[51] = quarters[3].rect;
  builder.four(halves[1], 52);
  builder.four(halves[2], 56);
  // The highest quarter is never coded: its subbands stay empty and zero.
  for (int s = kCodedSubbands; s < kSubbands; ++s) layout.subbands[s] = Rect{};
  return layout;
}

}  // namespace wsq::detail
