#include "wsq/Wsq.h"

#include "EntropyWriter.h"
#include "Huffman.h"
#include "Markers.h"
#include "SubbandLayout.h"
#include "Wavelet.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace wsq {
namespace detail {
namespace {

// The 7/9-tap analysis filters, centre tap first.
constexpr double kLowpass[5] = {0.852698679009403, 0.377402855612654, -0.110624404418423,
                                -0.023849465019380, 0.037828455506995};
constexpr double kHighpass[4] = {0.788485616405664, -0.418092273222212, -0.040689417609558,
                                 0.064538882628938};

Filters standardFilters() {
  Filters f;
  f.lowpass.assign(9, 0.0);
  f.highpass.assign(7, 0.0);
  for (int i = 0; i < 5; ++i) f.lowpass[4 + i] = f.lowpass[4 - i] = kLowpass[i];
  for (int i = 0; i < 4; ++i) f.highpass[3 + i] = f.highpass[3 - i] = kHighpass[i];
  return f;
}

// A scaled decimal: value = mantissa / 10^exponent, mantissa in 16 bits.
struct Scaled16 {
  int exponent = 0;
  int mantissa = 0;
};
Scaled16 scaled16(double valueA) {
  Scaled16 s;
  if (!(valueA > 0)) return s;
  while (s.exponent < 255 && valueA * std::pow(10.0, s.exponent + 1) < 65535.0) ++s.exponent;
  s.mantissa = static_cast<int>(std::lround(valueA * std::pow(10.0, s.exponent)));
  return s;
}
double value(const Scaled16& sA) { return sA.mantissa / std::pow(10.0, sA.exponent); }

// Code lengths limited to 16 bits from symbol frequencies (the usual
// construction that keeps the all-ones code unused).
HuffmanTable buildTable(const std::vector<Symbol>& symbolsA) {
  std::array<long, 257> freq{};
  for (const auto& s : symbolsA) ++freq[s.code];
  freq[256] = 1;  // reserves the all-ones code word
  std::array<int, 257> size{};
  std::array<int, 257> others;
  others.fill(-1);
  for (;;) {
    int c1 = -1, c2 = -1;
    for (int i = 0; i < 257; ++i)
      if (freq[i] > 0 && (c1 < 0 || freq[i] <= freq[c1])) c1 = i;
    for (int i = 0; i < 257; ++i)
      if (freq[i] > 0 && i != c1 && (c2 < 0 || freq[i] <= freq[c2])) c2 = i;
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    ++size[c1];
    while (others[c1] >= 0) c1 = others[c1], ++size[c1];
    others[c1] = c2;
    ++size[c2];
    while (others[c2] >= 0) c2 = others[c2], ++size[c2];
  }
  if (symbolsA.empty()) return HuffmanTable{};
  std::array<int, 40> bits{};
  for (int i = 0; i < 257; ++i)
    if (size[i]) ++bits[size[i]];
  for (int i = 39; i > 16; --i) {
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      bits[i - 1] += 1;
      bits[j + 1] += 2;
      bits[j] -= 1;
    }
  }
  int i = 16;
  while (bits[i] == 0) --i;
  bits[i] -= 1;  // drop the reserved code
  HuffmanTable table;
  for (int l = 1; l <= 16; ++l) table.counts[l - 1] = static_cast<std::uint8_t>(bits[l]);
  for (int l = 1; l <= 32; ++l)
    for (int s = 0; s < 256; ++s)
      if (size[s] == l) table.values.push_back(static_cast<std::uint8_t>(s));
  return table;
}

// Subbands with less variance are not coded.
constexpr double kMinVariance = 1.01;
// Below this sum of the subbands' central variances, whole subbands are
// measured instead (set between the sums of the reference prints that are
// measured either way).
constexpr double kMinCentreVariance = 30000;

double sampleVariance(const std::vector<double>& planeA, int widthA, const Rect& rA) {
  double sum = 0, sum2 = 0;
  for (int y = rA.y; y < rA.y + rA.height; ++y)
    for (int x = rA.x; x < rA.x + rA.width; ++x) {
      double v = planeA[static_cast<std::size_t>(y) * widthA + x];
      sum += v;
      sum2 += v * v;
    }
  double n = static_cast<double>(rA.area());
  return n > 1 ? (sum2 - sum * sum / n) / (n - 1) : 0.0;
}

// Share of the image that a subband stands for, by its level of
// decimation (the nominal share, whatever the rounding of odd sides).
double nominalFraction(int subbandA) {
  if (subbandA < 4) return 1.0 / 1024;
  if (subbandA < 51) return 1.0 / 256;
  return 1.0 / 16;
}

// Bin widths from the subband variances and the target rate: relative
// widths from the log-variances (weighted for the outer subbands), one
// common factor from the rate; a subband whose width would exceed five
// standard deviations (its rate estimate below 0) leaves the rate sum but
// is still coded.
Quantization allocate(const std::vector<double>& planeA, int widthA, const SubbandLayout& layoutA,
                      double rateA) {
  static constexpr double kWeight[8] = {1.32, 1.08, 1.42, 1.08, 1.32, 1.42, 1.08, 1.08};
  std::array<double, kSubbands> variance{};
  for (int k = 0; k < kCodedSubbands; ++k) {
    const Rect& r = layoutA.subbands[k];
    // The central part of the subband, away from the borders of the print.
    Rect centre{r.x + r.width / 8, r.y + 9 * r.height / 32, 3 * r.width / 4, 7 * r.height / 16};
    variance[k] = sampleVariance(planeA, widthA, centre);
  }
  // A nearly blank centre (a small print on a large platen) says little:
  // then the whole subbands are measured.
  double total = 0;
  for (double v : variance) total += v;
  if (total < kMinCentreVariance)
    for (int k = 0; k < kCodedSubbands; ++k) variance[k] = sampleVariance(planeA, widthA, layoutA.subbands[k]);
  std::array<double, kSubbands> relative{};
  std::array<bool, kSubbands> coded{};
  for (int k = 0; k < kCodedSubbands; ++k) {
    double weight = k >= 52 ? kWeight[k - 52] : 1.0;
    relative[k] = k < 4 ? 1.0 : 10.0 / (weight * std::log(variance[k]));
    coded[k] = variance[k] >= kMinVariance && layoutA.subbands[k].area() > 0;
  }
  double q = 0;
  std::array<bool, kSubbands> inRate = coded;
  for (;;) {
    double s = 0, logP = 0;
    for (int k = 0; k < kCodedSubbands; ++k) {
      if (!inRate[k]) continue;
      double fraction = nominalFraction(k);
      s += fraction;
      logP += fraction * std::log(std::sqrt(variance[k]) / relative[k]);
    }
    if (s <= 0) break;
    q = std::pow(2.0, rateA / s - 1.0) / 2.5 / std::exp(logP / s);
    bool removed = false;
    for (int k = 0; k < kCodedSubbands; ++k) {
      if (!inRate[k]) continue;
      double width = relative[k] / q;
      if (width > 5.0 * std::sqrt(variance[k])) inRate[k] = false, removed = true;
    }
    if (!removed) break;
  }
  Quantization quant;
  quant.binCenter = 0.44;
  for (int k = 0; k < kCodedSubbands; ++k) {
    if (!coded[k] || !(q > 0)) continue;  // subbands left out of the rate are still coded
    quant.q[k] = relative[k] / q;
    quant.z[k] = 1.2 * quant.q[k];
  }
  return quant;
}

std::int32_t quantize(double aA, double qA, double zA) {
  double half = zA / 2;
  double v;
  if (aA > half)
    v = std::floor((aA - half) / qA) + 1;
  else if (aA < -half)
    v = std::ceil((aA + half) / qA) - 1;
  else
    return 0;
  return static_cast<std::int32_t>(std::clamp(v, -65535.0, 65535.0));
}

void checkEncodeInput(std::span<const std::uint8_t> pixelsA, int widthA, int heightA, const EncodeParams& paramsA) {
  if (widthA <= 0 || heightA <= 0 || widthA > kMaxSide || heightA > kMaxSide)
    throw Error("cannot encode an image of " + std::to_string(widthA) + " x " +
                std::to_string(heightA) + " pixels (sides 1 to " + std::to_string(kMaxSide) + ")");
  if (pixelsA.size() != static_cast<std::size_t>(widthA) * heightA)
    throw Error("pixel buffer of " + std::to_string(pixelsA.size()) + " bytes for " +
                std::to_string(widthA) + " x " + std::to_string(heightA));
  if (!std::isfinite(paramsA.bitRate) || paramsA.bitRate <= 0)
    throw Error("bit rate " + std::to_string(paramsA.bitRate) + " is not finite and positive");
  if (paramsA.restartInterval < 0 || paramsA.restartInterval > 0xFFFF)
    throw Error("restart interval " + std::to_string(paramsA.restartInterval) + " out of range");
}

// The pixels shifted by the mean and scaled so that the range fits +-128,
// with the stored shift and scale.
std::vector<double> normalisedPlane(std::span<const std::uint8_t> pixelsA, Scaled16& shiftA, Scaled16& scaleA) {
  double sum = 0;
  int lo = 255, hi = 0;
  for (auto p : pixelsA) sum += p, lo = std::min<int>(lo, p), hi = std::max<int>(hi, p);
  shiftA = scaled16(sum / static_cast<double>(pixelsA.size()));
  double m = value(shiftA);
  double mean = sum / static_cast<double>(pixelsA.size());
  double range = std::max(mean - lo, hi - mean) / 128.0;
  scaleA = scaled16(range > 0 ? range : 1.0);
  double r = value(scaleA);
  std::vector<double> plane(pixelsA.size());
  for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = (pixelsA[i] - m) / r;
  return plane;
}

// The symbols of each block's quantised subbands.
std::array<std::vector<Symbol>, kBlocks> quantisedBlocks(const std::vector<double>& planeA, int widthA,
                                                         const SubbandLayout& layoutA, const Quantization& quantA) {
  std::array<std::vector<Symbol>, kBlocks> blocks;
  for (int b = 0; b < kBlocks; ++b) {
    std::vector<std::int32_t> values;
    for (int k = kBlockStart[b]; k < kBlockStart[b + 1]; ++k) {
      if (!(quantA.q[k] > 0)) continue;
      const Rect& rc = layoutA.subbands[k];
      for (int y = 0; y < rc.height; ++y)
        for (int x = 0; x < rc.width; ++x)
          values.push_back(quantize(planeA[static_cast<std::size_t>(rc.y + y) * widthA + rc.x + x],
                                    quantA.q[k], quantA.z[k]));
    }
    appendSymbols(values, blocks[b]);
  }
  return blocks;
}

void writeComment(ByteWriter& out, int widthA, int heightA, const EncodeParams& paramsA) {
  std::string comment = "NIST_COM 10\nPIX_WIDTH " + std::to_string(widthA) + "\nPIX_HEIGHT " +
                        std::to_string(heightA) + "\nPIX_DEPTH 8\nPPI " + std::to_string(paramsA.ppi) +
                        "\nLOSSY 1\nCOLORSPACE GRAY\nCOMPRESSION WSQ\nWSQ_BITRATE " +
                        std::to_string(paramsA.bitRate);
  out.u16(kCom);
  out.u16(static_cast<int>(comment.size() + 2));
  for (char c : comment) out.u8(static_cast<unsigned char>(c));
}

// The filter coefficients, each as sign, decimal exponent and 32-bit value.
void writeTransformTable(ByteWriter& out) {
  out.u16(kDtt);
  out.u16(2 + 2 + 6 * 9);
  out.u8(9);
  out.u8(7);
  auto coefficient = [&](double v) {
    out.u8(v < 0 ? 1 : 0);
    double a = std::fabs(v);
    int e = 0;
    while (e < 255 && a * std::pow(10.0, e + 1) < 4294967295.0) ++e;
    out.u8(e);
    out.u32(static_cast<std::uint32_t>(std::llround(a * std::pow(10.0, e))));
  };
  for (double v : kLowpass) coefficient(v);
  for (double v : kHighpass) coefficient(v);
}

void writeQuantizationTable(ByteWriter& out, const std::array<Scaled16, kSubbands>& qsA,
                            const std::array<Scaled16, kSubbands>& zsA) {
  out.u16(kDqt);
  out.u16(2 + 3 + 6 * kSubbands);
  out.u8(2);
  out.u16(44);
  for (int k = 0; k < kSubbands; ++k) {
    out.u8(qsA[k].exponent);
    out.u16(qsA[k].mantissa);
    out.u8(zsA[k].exponent);
    out.u16(zsA[k].mantissa);
  }
}

void writeFrameHeader(ByteWriter& out, int widthA, int heightA, const Scaled16& shiftA, const Scaled16& scaleA) {
  out.u16(kSof);
  out.u16(17);
  out.u8(0);
  out.u8(255);
  out.u16(heightA);
  out.u16(widthA);
  out.u8(shiftA.exponent);
  out.u16(shiftA.mantissa);
  out.u8(scaleA.exponent);
  out.u16(scaleA.mantissa);
  out.u8(2);
  out.u16(0);
}

void writeHuffmanTables(ByteWriter& out, const std::array<HuffmanTable, 2>& tablesA) {
  out.u16(kDht);
  int length = 2;
  for (const auto& t : tablesA) length += 17 + static_cast<int>(t.values.size());
  out.u16(length);
  for (int id = 0; id < 2; ++id) {
    out.u8(id);
    for (auto c : tablesA[id].counts) out.u8(c);
    for (auto v : tablesA[id].values) out.u8(v);
  }
}

}  // namespace
}  // namespace detail

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> pixelsA, int widthA, int heightA,
                                 const EncodeParams& paramsA) {
  using namespace detail;
  checkEncodeInput(pixelsA, widthA, heightA, paramsA);
  Scaled16 shift{}, scale{};
  std::vector<double> plane = normalisedPlane(pixelsA, shift, scale);

  SubbandLayout layout = subbandLayout(widthA, heightA);
  Filters filters = standardFilters();
  FilterBank bank(filters);
  analyzePlane(bank, layout, plane, widthA);
  Quantization quant = allocate(plane, widthA, layout, paramsA.bitRate);

  // Store the rounded widths and quantise with exactly those.
  std::array<Scaled16, kSubbands> qs{}, zs{};
  for (int k = 0; k < kSubbands; ++k) {
    qs[k] = scaled16(quant.q[k]);
    zs[k] = scaled16(quant.z[k]);
    quant.q[k] = value(qs[k]);
    quant.z[k] = value(zs[k]);
  }
  const std::array<std::vector<Symbol>, kBlocks> blocks = quantisedBlocks(plane, widthA, layout, quant);
  std::vector<Symbol> rest(blocks[1]);
  rest.insert(rest.end(), blocks[2].begin(), blocks[2].end());
  std::array<HuffmanTable, 2> tables{buildTable(blocks[0]), buildTable(rest)};

  ByteWriter out;
  out.u16(kSoi);
  if (paramsA.ppi > 0) writeComment(out, widthA, heightA, paramsA);
  writeTransformTable(out);
  writeQuantizationTable(out, qs, zs);
  writeFrameHeader(out, widthA, heightA, shift, scale);
  writeHuffmanTables(out, tables);
  if (paramsA.restartInterval > 0) {
    out.u16(kDri);
    out.u16(4);
    out.u16(paramsA.restartInterval);
  }
  for (int b = 0; b < kBlocks; ++b) {
    const HuffmanCodes codes(tables[b == 0 ? 0 : 1]);
    out.u16(kSob);
    out.u16(3);
    out.u8(b == 0 ? 0 : 1);
    writeBlock(out, blocks[b], codes, paramsA.restartInterval);
  }
  out.u16(kEoi);
  return std::move(out.bytes());
}

}  // namespace wsq
