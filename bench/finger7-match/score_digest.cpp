// Prints one line per scored pair of the ten-print card (every rolled print
// against every plain one and the reverse): the call, search mode and two-way
// switch, the result and the three scores' bits in hex. Two runs compared with
// cmp show whether a change to the matcher moved any score.
#include <cstdio>
#include <cstring>
#include <numeric>

#include "CardPrints.h"
#include "RqM.h"

namespace {

using namespace finger7::cardtest;

std::uint32_t Bits(float v) {
  std::uint32_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

void Line(const char* call, int mode, int twoWay, int g, int p, int rc, const float (&s)[3]) {
  std::printf("%s %d %d %d %d %d %08x %08x %08x\n", call, mode, twoWay, g, p, rc, Bits(s[0]), Bits(s[1]), Bits(s[2]));
}

}  // namespace

int main() {
  std::vector<int> all(kFingers);
  std::iota(all.begin(), all.end(), 0);
  const Card card = LoadCard(all);
  if (!card.missing.empty()) return std::fprintf(stderr, "%s\n", card.missing.c_str()), 1;
  RqMContext* ctx = nullptr;
  if (RqMinitSDK(&ctx) != 0) return 1;
  std::vector<Bytes> prints;
  for (int f = 0; f < kFingers; ++f) {
    prints.push_back(Processed(ctx, card.rolledImage[f], 0, f + 1));
    prints.push_back(Processed(ctx, card.plainImage[f], 0, f + 1));
  }
  const int n = int(prints.size());
  for (int mode = 0; mode < 3; ++mode)
    for (int twoWay = 0; twoWay < 2; ++twoWay) {
      RqMSearchParams params{};
      RqMgetSearchParams(ctx, &params);
      params.searchMode = mode;
      params.twoWayMatching = twoWay;
      if (RqMsetSearchParams(ctx, &params) != 0) return 1;
      for (int g = 0; g < n; ++g)
        for (int p = 0; p < n; ++p) {
          float s[3] = {};
          const int rc = RqMmatch(ctx, prints[g].data(), 0, prints[p].data(), 0, &s[0], &s[1], &s[2]);
          Line("match", mode, twoWay, g, p, rc, s);
        }
      for (int g = 0; g < n; ++g) {
        if (RqMloadTemplate(ctx, 0, prints[g].data()) != 0) continue;
        for (int p = 0; p < n; ++p) {
          float s[3] = {};
          Line("matchEx", mode, twoWay, g, p, RqMmatchEx(ctx, prints[p].data(), 0, &s[0], &s[1], &s[2]), s);
          Line("matchRqMEx", mode, twoWay, g, p, RqMmatchRqMEx(ctx, prints[p].data(), 0, &s[0], &s[1], &s[2]), s);
        }
        RqMPreparedTemplate* prepared = nullptr;
        if (RqMprepareTemplate(ctx, 0, prints[g].data(), unsigned(prints[g].size()), &prepared) != 0) continue;
        for (int p = 0; p < n; ++p) {
          float s[3] = {};
          const int rc = RqMmatchPrepared(ctx, prepared, prints[p].data(), 0, unsigned(prints[p].size()), &s[0],
                                          &s[1], &s[2]);
          Line("prepared", mode, twoWay, g, p, rc, s);
        }
        RqMfreePrepared(&prepared);
      }
    }
  RqMcloseSDK(&ctx);
  return 0;
}
