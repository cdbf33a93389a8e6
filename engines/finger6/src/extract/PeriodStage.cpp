/*
 * Turns ten planes of period responses into one period code per pixel, first at a fixed pyramid
 * level and then at finer levels down to the one asked for. At the fixed level the codes are
 * chosen, scored against their neighbours, pruned where weak, and the gaps filled from coded
 * neighbours. The steps share one struct of buffer pointers and hand results on in place, so their
 * order matters: a buffer may hold a score in one step and pending codes in the next. The two
 * values P1 and P2, taken from histograms along the way, set the pruning threshold.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/PeriodChoice.h"
#include "finger6/extract/ReliabilityStage.h"
#include "PeriodRings.h"

namespace finger6 {
namespace {

constexpr int kPeriodLevel = 3;
constexpr int kRawPlane = WorkKey::PeriodResponse, kSuppressedPlane = WorkKey::SuppressedResponse;

using PlaneSet = std::array<std::uint8_t*, 10>;

// Gathers ten planes with consecutive keys starting at first, so plane k belongs to key first + k.
// With acquire the buffers are requested for writing results; without it they are just looked up,
// and a null pointer would be passed on, which is why CheckPeriodInputs runs before the raw planes
// are used.
PlaneSet Planes(Codex& codex, int first, int lv, bool acquire) {
  PlaneSet set{};
  for (int k = 0; k < 10; ++k) {
    set[k] = acquire ? codex.AcquireWorkBuffer(lv, first + k) : codex.FindWorkBuffer(lv, first + k);
  }
  return set;
}

PeriodResponses At(const PlaneSet& planes, int i) {
  PeriodResponses r{};
  for (int k = 0; k < 10; ++k) {
    r[k] = planes[k][i];
  }
  return r;
}

// The stage's buffers at the period level and the code buffers down to the
// lowest level asked for.
struct PeriodField {
  Codex& codex;
  int lowest;
  const Level& g;
  int w, n;
  PlaneSet raw, suppressed;
  std::array<std::uint8_t*, kLevels> code{};
  // codes is the same buffer as code[kPeriodLevel]. strongest first holds the suppressed response
  // of the chosen code and ends as the raw maximum; spread holds in turn the inconsistency, the
  // pending codes of a fill pass and the final uncertainty.
  std::uint8_t *codes = nullptr, *strongest = nullptr, *spread = nullptr;
};

// Needs the ten raw planes and the ridge orientation at each level from lowest to the period
// level, since CarryDownPyramid picks again from the raw planes of the finer levels.
void CheckPeriodInputs(Codex& codex, int lowest) {
  for (int lv = lowest; lv <= kPeriodLevel; ++lv) {
    for (int key = kRawPlane; key < kRawPlane + 10; ++key) {
      if (codex.FindWorkBuffer(lv, key) == nullptr) {
        codex.Fail(kMissingPlane);
      }
    }
    codex.RequireWorkBuffers(lv, {WorkKey::RidgeOrientation});
  }
}

// Choice of the code from the harmonics-suppressed responses; returns P1.
std::int32_t ChoosePeriods(PeriodField& f, ToneCurve& tone) {
  for (int i = 0; i < f.n; ++i) {
    const PeriodResponses s = SuppressHarmonics(At(f.raw, i));
    for (int k = 0; k < 10; ++k) {
      f.suppressed[k][i] = static_cast<std::uint8_t>(s[k]);
    }
    f.codes[i] = static_cast<std::uint8_t>(PickPeriod(s));
    f.strongest[i] = 0;
    if (f.codes[i] != 0) {
      // Codes start at 3, so code 3 reads plane 0 and code 12 plane 9; 0 means no code and must
      // not reach this index.
      f.strongest[i] = static_cast<std::uint8_t>(s[f.codes[i] - 3]);
      ++tone.tableB[f.strongest[i]];
    }
  }
  // The histogram in tableB counts coded pixels only and must have been cleared by the caller.
  return tone.UpperPercentileSecond(1) + 1;
}

// Per coded pixel: the squared code differences to the coded pixels of its
// ring (class 2) and their count, the pixel included.
struct RingDifferences {
  std::vector<std::int64_t> squares, count;
};

RingDifferences CodedRingDifferences(PeriodField& f) {
  Codex& codex = f.codex;
  const Level& g = f.g;
  const int w = f.w, n = f.n;
  const std::uint8_t* codes = f.codes;
  RingDifferences d{std::vector<std::int64_t>(static_cast<std::size_t>(n)),
                    std::vector<std::int64_t>(static_cast<std::size_t>(n))};
  // Away from the edges the rings' sums come from row prefix sums.
  CodedRingSums rings;
  rings.Make(codes, w, g.height);
  // Each call reads codes and writes just its own pixel's entries in d, so the visiting order does
  // not matter.
  codex.RunLevelPass(0, kPeriodLevel, [&](int x, int y, bool) {
    const int i = y * w + x;
    if (codes[i] == 0) {
      return;
    }
    std::int64_t q = 0, count = 1;
    if (CodedRingSums::Clear(g, x, y)) {
      const CodedRingSums::Sums s = rings.Ring(2, x, y, codes[i]);
      const std::int64_t own = codes[i];
      // Expands the sum of (own - c)^2 so that three ring sums suffice. With own 7 and neighbours
      // 5 and 8: 2 * 49 - 14 * 13 + 89 = 5, the same as 4 + 1 from the walk below.
      q = s.count * own * own - 2 * own * s.sum + s.squares;
      count += s.count;
    } else {
      codex.WalkNeighbourRing(kPeriodLevel, 2, x, y, [&](int, int, int px, int py) {
        const int c = codes[py * w + px];
        if (c != 0) {
          q += (codes[i] - c) * (codes[i] - c);
          ++count;
        }
      });
    }
    d.squares[std::size_t(i)] = q;
    d.count[std::size_t(i)] = count;
  });
  return d;
}

// Inconsistency with the coded neighbours, the allowance T lowered until
// the 1-percent point is within twice P1; returns P2. The neighbours'
// squared code differences and their count (the pixel included) do not
// depend on T.
std::int32_t RateConsistency(PeriodField& f, std::int32_t p1) {
  Codex& codex = f.codex;
  const int n = f.n;
  std::uint8_t* codes = f.codes;
  RingDifferences d = CodedRingDifferences(f);
  std::vector<std::int64_t>& ringSquares = d.squares;
  const std::vector<std::int64_t>& ringCount = d.count;
  // The second term does not depend on T either: divided once, in place.
  for (int i = 0; i < n; ++i) {
    if (codes[i] != 0) {
      // The count includes the pixel itself, so an isolated code divides by 1, not 0. Squares of 5
      // with a count of 3 give 2 * 5 / 3 = 3.
      ringSquares[std::size_t(i)] = 2 * ringSquares[std::size_t(i)] / ringCount[std::size_t(i)];
    }
  }
  ToneCurve& tone = codex.tone;
  std::uint8_t* spread = f.spread;
  std::int32_t allowance = 67, p2 = 1;
  // The first term by count (1..45), per T.
  std::array<std::int64_t, 46> allowed{};
  for (;;) {
    for (std::size_t count = 0; count < allowed.size(); ++count) {
      // Fewer coded neighbours leave a larger term. At T = 67 a count of 3 gives 41 * 67 / 44 =
      // 62; a second term of 3 then makes the spread 65.
      allowed[count] = (44 - std::int64_t(count)) * allowance / 44;
    }
    // The histogram is rebuilt for each T, otherwise the counts of earlier rounds would shift the
    // percentile. Uncoded pixels get 255 in spread but stay out of it.
    tone.tableA.fill(0);
    for (int i = 0; i < n; ++i) {
      if (codes[i] == 0) {
        spread[i] = 255;
        continue;
      }
      // 44 coded neighbours give -1 on the first term: held at 0.
      const std::int64_t v = allowed[std::size_t(ringCount[std::size_t(i)])] + ringSquares[std::size_t(i)];
      spread[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
      ++tone.tableA[spread[i]];
    }
    // The added 1 or 2 keeps P2 above zero when the percentile is 0; PruneWeakCodes divides by it.
    p2 = tone.UpperPercentile(1) + (codex.flagB != 0 ? 2 : 1);
    if (codex.flagB != 0 || p2 <= 2 * p1) {
      break;
    }
    allowance -= 2;
    // T runs 67, 65, down to 21 at the latest. The exit comes before another round, so spread and
    // P2 both belong to the last T that was used.
    if (allowance <= 20) {
      break;
    }
  }
  return p2;
}

// Drops a code whose response does not outweigh its inconsistency, rescaled by P1 / P2. With P1 =
// 90, P2 = 60 and a response of 100, a spread of 20 gives 2 * (100 - 90) = 20, not below 10, and
// is kept; a spread of 22 gives 2 * (100 - 99) = 2 and is cleared. The divisions are integer, so
// their order matters.
void PruneWeakCodes(PeriodField& f, std::int32_t p1, std::int32_t p2) {
  for (int i = 0; i < f.n; ++i) {
    if (f.codes[i] != 0 && 2 * (f.strongest[i] - 3 * (f.spread[i] * p1 / p2)) < p1 / 9) {
      f.codes[i] = 0;
    }
  }
}

// Gaps filled from the coded neighbours, widest ring first. A pixel left
// uncoded by a pass can change in the next pass of the same ring only when
// a pixel within the ring's reach was coded: only those are looked at.
class GapFilling {
 public:
  explicit GapFilling(PeriodField& f) : f_(f), near_(std::size_t(f.n), 1) {}

  void Run() {
    FillAll(2);
    FillAll(1);
    if (FillAll(0)) {
      // Ends by itself: a pass that returns true has coded at least one more pixel, and filling
      // never clears a code.
      while (FillPass(0)) {
      }
    }
  }

 private:
  bool FillAll(int ringClass) {
    // A new ring class brings another neighbourhood and another minimum count, so pixels rejected
    // before must all be looked at again.
    std::fill(near_.begin(), near_.end(), std::uint8_t(1));
    return FillPass(ringClass);
  }

  bool FillPass(int ringClass) {
    Codex& codex = f_.codex;
    const int w = f_.w, n = f_.n;
    std::uint8_t* codes = f_.codes;
    std::uint8_t* spread = f_.spread;
    bool filled = false;
    // New codes wait in spread until the pass is over, so that each decision sees the codes as
    // they stood at its start and none depends on the visiting order.
    std::fill_n(spread, n, 0);
    codex.RunLevelPass(0, kPeriodLevel, [&](int x, int y, bool) {
      const int i = y * w + x;
      if (codes[i] != 0 || near_[std::size_t(i)] == 0) {
        return;
      }
      int count = 0, sum = 0;
      codex.WalkNeighbourRing(kPeriodLevel, ringClass, x, y, [&](int, int, int px, int py) {
        const int c = codes[py * w + px];
        if (c != 0) {
          ++count;
          sum += c;
        }
      });
      // Wants at least 5 coded neighbours for class 2, 4 for class 1 and 3 for class 0; this also
      // keeps the division below from meeting a zero count.
      if (count < ringClass + 3) {
        return;
      }
      // Mean rounded to nearest, halves up: a sum of 20 over 3 neighbours gives 43 / 6 = 7.
      const int mean = (2 * sum + count) / (2 * count);
      const int q = PickWeightedPeriod(At(f_.suppressed, i), mean);
      // The wider rings also demand a local peak in the suppressed responses; class 0 accepts the
      // pick without one.
      if (q != 0 && (ringClass == 0 || IsLocalPeak(At(f_.suppressed, i), q))) {
        spread[i] = static_cast<std::uint8_t>(q);
      }
    });
    // The old marks have been used by now; from here the array collects the surroundings of the
    // newly coded pixels for the next pass.
    std::fill(near_.begin(), near_.end(), std::uint8_t(0));
    for (int i = 0; i < n; ++i) {
      if (spread[i] == 0) {
        continue;
      }
      codes[i] = spread[i];
      filled = true;
      const int x = i % w, y = i / w;
      // Marks a square of kRingReach pixels to each side, cut off at the image edges.
      for (int ny = std::max(0, y - kRingReach); ny <= std::min(f_.g.height - 1, y + kRingReach); ++ny) {
        const int from = std::max(0, x - kRingReach), to = std::min(w - 1, x + kRingReach);
        std::fill(near_.begin() + ny * w + from, near_.begin() + ny * w + to + 1, std::uint8_t(1));
      }
    }
    return filled;
  }

  PeriodField& f_;
  std::vector<std::uint8_t> near_;
};

// Uncoded pixels get code 7; the strongest raw response and the period
// uncertainty of every pixel.
void RatePeriods(PeriodField& f) {
  for (int i = 0; i < f.n; ++i) {
    if (f.codes[i] == 0) {
      // From here on no code at this level is 0, so the pass down the pyramid has a code to start
      // from at each pixel.
      f.codes[i] = 7;
    }
    const PeriodResponses r = At(f.raw, i);
    f.strongest[i] = static_cast<std::uint8_t>(*std::max_element(r.begin(), r.end()));
    f.spread[i] = static_cast<std::uint8_t>(PeriodUncertainty(r, f.codes[i]));
  }
}

// Down the pyramid, smoothed along the ridge orientation.
void CarryDownPyramid(PeriodField& f) {
  Codex& codex = f.codex;
  const int lowest = f.lowest;
  std::array<std::uint8_t*, kLevels>& code = f.code;
  std::array<std::uint8_t*, kLevels> smooth{};
  std::array<const std::uint8_t*, kLevels> orientation{};
  for (int lv = lowest; lv <= kPeriodLevel; ++lv) {
    smooth[lv] = codex.AcquireWorkBuffer(lv, WorkKey::RidgePeriod);
    orientation[lv] = codex.FindWorkBuffer(lv, WorkKey::RidgeOrientation);
  }
  auto smoothAt = [&](int lv, int x, int y, bool inside) {
    const int wl = codex.level(lv).width, i = y * wl + x;
    // The result goes to a separate buffer, so the 3 x 3 mean reads unsmoothed codes around later
    // pixels too. Pixels not inside take their code unchanged, as their neighbourhood would cross
    // the edge.
    smooth[lv][i] =
        inside ? static_cast<std::uint8_t>(OrientedMean3x3(orientation[lv][i], code[lv], wl, x, y)) : code[lv][i];
    return smooth[lv][i];
  };
  for (int k = kPeriodLevel; k > lowest; --k) {
    const int wf = codex.level(k - 1).width;
    const PlaneSet fine = Planes(codex, kRawPlane, k - 1, false);
    std::array<const std::uint8_t*, 10> finePlanes{};
    std::copy(fine.begin(), fine.end(), finePlanes.begin());
    // 2 x 2 fine pixels to a block: the four picked at once.
    const bool pairs = codex.level(k).scale == 2 * codex.level(k - 1).scale;
    std::uint8_t blockCode = 0;
    // Each coarse pixel is smoothed first, and its value in blockCode guides the picks for its
    // fine pixels. Level k - 1 is filled completely before the next round smooths it.
    codex.RunBlockPass(
        1, k, k - 1,
        [&](int x, int y, bool inside) {
          blockCode = smoothAt(k, x, y, inside);
          if (!pairs) {
            return true;
          }
          const auto [fx, fy] = codex.FineBlockStart(k, k - 1, x, y);
          const int at = fy * wf + fx;
          const std::array<int, 4> q = PickWeightedPeriodBlock(finePlanes, at, wf, blockCode);
          for (int lane = 0; lane < 4; ++lane) {
            const int q1 = q[std::size_t(lane)];
            // Lanes 0 to 3 are top left, top right, bottom left and bottom right; lane 2, for
            // example, lands at at + wf. A pick of 0 falls back to the block's code.
            code[k - 1][at + (lane >> 1) * wf + (lane & 1)] = static_cast<std::uint8_t>(q1 != 0 ? q1 : blockCode);
          }
          return false;
        },
        [&](int fx, int fy, bool) {
          const int i = fy * wf + fx;
          const int q = PickWeightedPeriod(At(fine, i), blockCode);
          code[k - 1][i] = static_cast<std::uint8_t>(q != 0 ? q : blockCode);
        },
        [](int, int, bool) {});
  }
  // The loop smooths only levels above the lowest, so the last one is done here; with lowest at
  // the period level this is the only smoothing.
  codex.RunLevelPass(1, lowest, [&](int x, int y, bool inside) { smoothAt(lowest, x, y, inside); });
}

// Frees the raw and suppressed planes and the code buffers, leaving the smoothed periods,
// strongest responses and uncertainties as results. The pointers in PeriodField must not be used
// afterwards.
void ReleasePeriodScratch(Codex& codex, int lowest) {
  for (int lv = lowest; lv <= kPeriodLevel; ++lv) {
    for (int key = kRawPlane; key < kRawPlane + 10; ++key) {
      codex.ReleaseWorkBuffer(lv, key);
    }
    codex.ReleaseWorkBuffer(lv, WorkKey::ScratchA);
  }
  for (int key = kSuppressedPlane; key < kSuppressedPlane + 10; ++key) {
    codex.ReleaseWorkBuffer(kPeriodLevel, key);
  }
}

}  // namespace

void RunPeriodStage(Codex& codex, int lowest) {
  if (codex.FindWorkBuffer(kPeriodLevel, kRawPlane) == nullptr) {
    RunPeriodResponseStage(codex, 1);
  }
  // A request of 0 becomes 1, and one above the period level becomes 3, so the loops over levels
  // run at least once.
  lowest = std::clamp(lowest, 1, kPeriodLevel);
  CheckPeriodInputs(codex, lowest);
  codex.BeginStage(StageStamp::Period);
  ToneCurve& tone = codex.tone;
  // ChoosePeriods only adds to this table.
  tone.tableB.fill(0);
  const Level& g = codex.level(kPeriodLevel);
  PeriodField f{codex, lowest, g, g.width, g.pixels, Planes(codex, kRawPlane, kPeriodLevel, false),
                Planes(codex, kSuppressedPlane, kPeriodLevel, true)};
  for (int lv = lowest; lv <= kPeriodLevel; ++lv) {
    f.code[lv] = codex.AcquireWorkBuffer(lv, WorkKey::ScratchA);
  }
  f.codes = f.code[kPeriodLevel];
  f.strongest = codex.AcquireWorkBuffer(kPeriodLevel, WorkKey::StrongestResponse);
  f.spread = codex.AcquireWorkBuffer(kPeriodLevel, WorkKey::PeriodUncertainty);

  const std::int32_t p1 = ChoosePeriods(f, tone);
  const std::int32_t p2 = RateConsistency(f, p1);
  PruneWeakCodes(f, p1, p2);
  GapFilling(f).Run();
  RatePeriods(f);
  CarryDownPyramid(f);
  ReleasePeriodScratch(codex, lowest);
}

}  // namespace finger6
