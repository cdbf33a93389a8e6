#include "EGM/GraphSimXorSum.h"

#include "EGM/BitMinimalGraph.h"
#include "ErrorFrame.h"

#include <bit>
#include <cstring>

namespace kqegm {

namespace {
constexpr const char* xorRevisionC = "$Revision: 1.10 $";

}  // namespace

GraphSimXorSum::~GraphSimXorSum() = default;

void GraphSimXorSum::init(const kqutl::IniFile& iniA) {
  GraphSim::init(iniA);
  mappingM.init(iniA);
  proMatM.init(iniA);
}

double GraphSimXorSum::mapScore(double xA) const { return useScoreMappingM ? mappingM.map(xA) : xA; }

double GraphSimXorSum::calculateSim(const MinimalGraph& probeA, const MinimalGraph& galleryA) const {
  const auto* p = dynamic_cast<const BitMinimalGraph*>(&probeA);
  const auto* g = dynamic_cast<const BitMinimalGraph*>(&galleryA);
  if (p == nullptr || g == nullptr) kqegm::throwError("GraphSimXorSum: works only with bit graphs", xorRevisionC);
  const std::size_t bytes = p->byteFeaturesSize();
  if (g->byteFeaturesSize() != bytes)
    kqegm::throwError("GraphSimXorSum: probe and gallery template incompatible", xorRevisionC);
  // No bits: no share of differing bits to give.
  if (bytes == 0) kqegm::throwError("GraphSimXorSum: bit graphs without bits", xorRevisionC);
  const unsigned char* a = p->feature();
  const unsigned char* b = g->feature();
  std::size_t ones = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    KQuint64 x;
    KQuint64 y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    ones += static_cast<std::size_t>(std::popcount(x ^ y));
  }
  for (; i < bytes; ++i) ones += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(a[i] ^ b[i]) & 0xFFu));
  float r = 1.0f - static_cast<float>(ones) / static_cast<float>(8 * bytes);
  if (proMatM.on()) r = proMatM.apply(r, probeA, galleryA, xorRevisionC);
  return r;
}

}  // namespace kqegm
