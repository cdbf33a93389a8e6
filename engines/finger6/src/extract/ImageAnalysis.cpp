#include "finger6/extract/ImageAnalysis.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "finger6/extract/FixedPoint.h"

namespace finger6 {
namespace {

constexpr int kNoiseBase = 238;

bool IsKind(std::uint8_t k, const char* set) { return k != 0 && std::strchr(set, k) != nullptr; }

// The output pixel (x, y) of a scaled or rotated copy.
class Resampler {
 public:
  Resampler(Codex& codex, const AnalysisRequest& r, int outW, int outH)
      : codex_(codex), src_(r.pixels), w_(r.width), h_(r.height), outW_(outW), outH_(outH) {
    const int n = std::max(outW, outH);
    try {
      scale_.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      codex.Fail(kNoMemory);
    }
    for (int i = 0; i < n; ++i) {
      scale_[i] = static_cast<std::int32_t>(static_cast<std::int64_t>(i) * codex.resolutionA * 128 / codex.resolutionB);
    }
    cos_ = Cos8192(codex.rotation);
    sin_ = Sin8192(codex.rotation);
  }

  std::uint8_t Sample(int x, int y) {
    const std::int32_t dx = scale_[x] - scale_[outW_ / 2];
    const std::int32_t dy = scale_[y] - scale_[outH_ / 2];
    std::int32_t rx = dx, ry = dy;
    if (codex_.rotation != 0) {
      rx = Round13(static_cast<std::int64_t>(dx) * cos_) - Round13(static_cast<std::int64_t>(dy) * sin_);
      ry = Round13(static_cast<std::int64_t>(dy) * cos_) + Round13(static_cast<std::int64_t>(dx) * sin_);
    }
    const int u = rx / 128 + w_ / 2;
    const int v = ry / 128 + h_ / 2;
    if (u < 0 || u >= w_ || v < 0 || v >= h_) {
      codex_.noiseSeed = static_cast<std::uint16_t>(codex_.noiseSeed * 317 + 17182);
      return static_cast<std::uint8_t>((codex_.noiseSeed >> 12) + kNoiseBase);
    }
    const int fx = std::abs(rx) % 128, fy = std::abs(ry) % 128;
    const int nu = rx > 0 ? u + 1 : (rx < 0 ? u - 1 : u);
    const int nv = ry > 0 ? v + 1 : (ry < 0 ? v - 1 : v);
    const bool colIn = nu >= 0 && nu < w_, rowIn = nv >= 0 && nv < h_;
    const int p00 = At(u, v);
    int p10 = p00, p01 = p00, p11 = p00;
    if (colIn) {
      p10 = At(nu, v);
    }
    if (rowIn) {
      p01 = At(u, nv);
    }
    if (colIn && rowIn) {
      p11 = At(nu, nv);
    }
    if (p10 == p00 && p01 == p00 && p11 == p00) {
      return static_cast<std::uint8_t>(p00);
    }
    const int top = (128 - fx) * p00 + fx * p10;
    const int bottom = (128 - fx) * p01 + fx * p11;
    return static_cast<std::uint8_t>((top * (128 - fy) + bottom * fy) >> 14);
  }

 private:
  int At(int x, int y) const { return src_[static_cast<std::size_t>(y) * w_ + x]; }

  Codex& codex_;
  const std::uint8_t* src_;
  int w_, h_, outW_, outH_;
  std::vector<std::int32_t> scale_;
  std::int32_t cos_ = 8192, sin_ = 0;
};

void ResampleImage(Codex& codex, std::uint8_t* dst, const AnalysisRequest& r) {
  if (dst == nullptr || r.pixels == nullptr) {
    return;
  }
  const Level& g = codex.level(0);
  if (codex.resolutionA == codex.resolutionB && codex.rotation == 0) {
    for (int y = 0; y < g.height; ++y) {
      std::memcpy(dst + static_cast<std::size_t>(y) * g.width, r.pixels + static_cast<std::size_t>(y) * r.width,
                  static_cast<std::size_t>(g.width));
    }
    return;
  }
  Resampler sampler(codex, r, g.width, g.height);
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      dst[static_cast<std::size_t>(y) * g.width + x] = sampler.Sample(x, y);
    }
  }
}

std::uint16_t ChecksumResidue(const AnalysisRequest& r) {
  const std::int64_t n = static_cast<std::int64_t>(r.width) * r.height;
  std::uint16_t residue = r.checksum;
  for (std::int64_t i = 0; i < n - 255; ++i) {
    i += r.pixels[i];
    residue = static_cast<std::uint16_t>(residue - r.pixels[i]);
  }
  return residue;
}

void PrepareWorkImage(Codex& codex, const AnalysisRequest& r) {
  const std::int32_t c = Cos8192(codex.rotation), s = Sin8192(codex.rotation);
  const std::int64_t w = r.width, h = r.height;
  const std::int64_t spanX = std::abs(Round13(w * c)) + std::abs(Round13(h * s));
  const std::int64_t spanY = std::abs(Round13(w * s)) + std::abs(Round13(h * c));
  const int W = static_cast<int>(spanX * codex.resolutionB / codex.resolutionA) / 4 * 4;
  const int H = static_cast<int>(spanY * codex.resolutionB / codex.resolutionA) / 4 * 4;
  codex.BuildPyramidTables(W, H);
  const std::uint8_t k = codex.kindLetter;
  const int largest = IsKind(k, "LF") ? 1024 : (IsKind(k, "PS") ? 3000 : 1 << 30);
  const int smallest = IsKind(k, "LFPS") ? 64 : 0;
  if (W > largest || H > largest) {
    codex.Fail(kImageTooLarge);
  }
  if (W < smallest || H < smallest) {
    codex.Fail(kImageTooSmall);
  }
  if (W < 1 || H < 1 || r.pixels == nullptr || !codex.AllocateWork()) {
    codex.Fail(W < 1 || H < 1 ? kImageTooSmall : kNoMemory);
  }
  ToneCurve& tone = codex.tone;
  tone.FillCurve(0);
  std::uint8_t* image = codex.AcquireWorkBuffer(0, WorkKey::WorkImage);
  ResampleImage(codex, image, r);
  const std::size_t n = static_cast<std::size_t>(codex.level(0).pixels);
  for (std::size_t i = 0; i < n; ++i) {
    ++tone.tableA[image[i]];
  }
  codex.floatFactor = 1.0F;
  if (!IsKind(k, "LFPS")) {
    tone.IdentityCurve();
  } else {
    if (ChecksumResidue(r) != 0) {
      codex.Fail(kWalkSumMismatch);
    }
    tone.SmoothCurve(1);
    tone.SmoothCurve(3);
    tone.SmoothCurve(1);
    const std::int32_t low = tone.LowPermille(6);
    const std::int32_t high = tone.HighPermille(9);
    if (high - low > 240) {
      tone.IdentityCurve();
    } else if (high - low < 17) {
      tone.IdentityCurve();
      tone.high = 255;
      tone.low = 0;
    } else {
      tone.StretchCurve();
      codex.floatFactor = 0.95F;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    image[i] = static_cast<std::uint8_t>(tone.tableA[image[i]]);
  }
}

}  // namespace

std::uint16_t ImageChecksum(const std::uint8_t* image, std::int64_t n) {
  if (image == nullptr || n - 255 < 1) {
    return 0;
  }
  std::uint16_t sum = 0;
  for (std::int64_t i = 0; i < n - 255;) {
    const std::int64_t j = i + image[i];
    sum = static_cast<std::uint16_t>(sum + image[j]);
    i = j + 1;
  }
  return sum;
}

std::int32_t AnalyseImage(Codex& codex, AnalysisRequest& request, const PoolCounts* poolCounts, std::uint8_t flagA,
                          std::uint8_t flagB) {
  codex.flagA = flagA;
  codex.flagB = flagB;
  codex.FreeWorkBuffers();
  codex.FreeImageBuffers();
  codex.ResetState();
  // Per-analysis state: the same image gives the same work image on any handle.
  codex.noiseSeed = 0;
  codex.ringClasses = flagA != 0 ? 1 : 3;
  const std::uint8_t kind = request.kind;
  if (!IsKind(kind, "LFPSTA")) {
    return -6;
  }
  codex.kindLetter = kind;
  codex.fingerPosition = request.fingerPosition;
  codex.resolutionA = request.resolutionA;
  codex.resolutionB = request.resolutionB;
  codex.rotation = request.rotation;
  codex.requestFlag = request.flag;
  std::uint8_t size = request.templateSize;
  if (size > 17 || size < 5) {
    size = 17;
  }
  codex.templateSize = static_cast<std::uint8_t>(size | 1);
  if (IsKind(kind, "LFPST")) {
    codex.rotation = 0;
  }
  if (IsKind(kind, "LFPS")) {
    codex.resolutionB = 500;
  } else if (kind == 'T') {
    codex.resolutionB = 140;
  }
  request.rotation = static_cast<std::int16_t>(codex.rotation);
  request.resolutionB = codex.resolutionB;
  request.templateSize = codex.templateSize;
  codex.SetBufferPoolSizes(poolCounts != nullptr ? *poolCounts : Codex::Preset(3));
  if (codex.resolutionA == 0 || codex.resolutionB == 0) {
    return -3;
  }
  try {
    PrepareWorkImage(codex, request);
  } catch (const StageFailure& failure) {
    codex.FreeWorkBuffers();
    codex.FreeImageBuffers();
    codex.ResetState();
    return failure.code;
  }
  return 0;
}

}  // namespace finger6
