#include "rd/BGabor.h"

#include <cmath>
#include <iostream>

#include "rd/BError.h"

namespace RD {

namespace {

constexpr float gaborPiC = 3.1415927f;
constexpr float twoPiC = 6.2831855f;

struct Direction {
  float cos, sin;
};

Direction directionOf(int j, int directions) {
  const float theta = static_cast<float>(j) * gaborPiC / static_cast<float>(directions);
  return {static_cast<float>(std::cos(static_cast<double>(theta))),
          static_cast<float>(std::sin(static_cast<double>(theta)))};
}

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

BImage<float> gaborPart(const BComplexImage& image, int type) {
  switch (type) {
    case 1: return magnitude(image);
    case 2: return realImage(image);
    case 3: return imaginaryImage(image);
    default: return BImage<float>();
  }
}

}  // namespace

BGabor::BGabor(int firstScale, int lastScale, int directions, float sigma, uint8_t flag) {
  initGeometric(firstScale, lastScale, directions, sigma, flag);
}

void BGabor::init(const std::vector<float>& kList, const std::vector<float>& sigmaList, int directions) {
  if (kList.size() != sigmaList.size()) throw "Wrong Argument in BGabor::init\n";
  sigmaM = sigmaList;
  kM = kList;
  directionsM = directions;
  thresholdM = 0.01f;
  widthM = heightM = 0;
}

void BGabor::initGeometric(int firstScale, int lastScale, int directions, float sigma, uint8_t flag) {
  float k = 0.386197f;
  for (int i = 0; i < lastScale - firstScale; ++i, k *= 1.4142135f) {
    kM.push_back(k);
    sigmaM.push_back(sigma);
  }
  directionsM = directions;
  flagM = flag;
  thresholdM = 0.01f;
  widthM = heightM = 0;
}

void BGabor::setThreshold(float threshold) {
  thresholdM = threshold;
  widthM = heightM = 0;
}

float BGabor::kernelValue(int, int direction, float fx, float fy, float k, float sigma1, float sigma2) const {
  const Direction d = directionOf(direction, directionsM);
  const float dx = fx - k * d.cos, dy = fy - k * d.sin;
  const float a = sigma1 * sigma1, b = sigma2 * sigma2, sn2 = d.sin * d.sin, cs2 = d.cos * d.cos;
  const float across = dy * dy * (a * sn2 + b * cs2);
  const float mixed = 2.0f * dx * dy * (a - b) * d.cos * d.sin;
  const float along = dx * dx * (b * sn2 + a * cs2);
  const float factor = -1.0f / (2.0f * k * k);
  const float exponent = (across + mixed + along) * factor;
  return static_cast<float>(static_cast<double>(twoPiC) * std::exp(static_cast<double>(exponent)));
}

BImage<float> BGabor::makeKernelImage(int scale, int direction, float k, float sigma1, float sigma2) const {
  const Direction d = directionOf(direction, directionsM);
  const float kx = k * d.cos, ky = k * d.sin;
  const float ox = twoPiC / static_cast<float>(widthM), oy = twoPiC / static_cast<float>(heightM);
  BImage<float> image(widthM, heightM);
  float* p = image.data();
  for (int r = 0; r < heightM; ++r) {
    const float fy = r < heightM / 2 ? -static_cast<float>(r) * oy : static_cast<float>(heightM - r) * oy;
    for (int c = 0; c < widthM; ++c) {
      const float fx = c < widthM / 2 ? static_cast<float>(c) * ox : static_cast<float>(c - widthM) * ox;
      p[c + r * widthM] = fx * kx + fy * ky >= 0.0f ? kernelValue(scale, direction, fx, fy, k, sigma1, sigma2) : 0.0f;
    }
  }
  return image;
}

void BGabor::makeKernels() {
  kernelsM.clear();
  for (size_t i = 0; i < kM.size(); ++i)
    for (int j = 0; j < directionsM; ++j)
      kernelsM.push_back(complexImage(makeKernelImage(static_cast<int>(i), j, kM[i], sigmaM[i], sigmaM[i])));
}

void BGabor::setSize(int width, int height) {
  if (width == widthM && height == heightM) return;
  if (width != height || !isPowerOfTwo(width) || width < 8 << (pyramidLevelsC - 1))
    throwText("Wrong size in BGabor::setSize: %dx%d (square, a power of two, at least %d)\n", width, height,
              8 << (pyramidLevelsC - 1));
  widthM = width;
  heightM = height;
  makeKernels();
  fftM.setSize(width, height);
  const size_t n = kernelsM.size();
  reducedKernelsM.assign(n, BComplexImage());
  kernelLevelsM.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const int e = std::min(spectralExtentLevel(magnitude(kernelsM[i]), thresholdM), pyramidLevelsC - 1);
    kernelLevelsM[i] = e;
    reducedKernelsM[i] = cropSpectrum(kernelsM[i], e);
  }
  pyramidFftsM.assign(pyramidLevelsC, BFft2D());
  for (int e = 0, w = width, h = height; e < pyramidLevelsC; ++e, w /= 2, h /= 2) pyramidFftsM[e].setSize(w, h);
}

std::vector<BImage<float>> BGabor::transform(const BImage<float>& image, int type) {
  setSize(image.width(), image.height());
  return filter(image, type);
}

std::vector<BImage<float>> BGabor::transform(const BImage<uchar>& image, int type) {
  BImage<float> values(image.width(), image.height());
  std::copy(image.data(), image.data() + image.count(), values.data());
  return transform(values, type);
}

std::vector<BImage<float>> BGabor::filter(const BImage<float>& image, int type) const {
  std::vector<BImage<float>> result;
  result.reserve(static_cast<size_t>(getNofKernels()));
  // Plan copies share the read-only tables.
  BFft2D plan = fftM;
  const BComplexImage spectrum = plan.backwardOfReal(image);
  if (thresholdM < 0.0f) {
    for (const BComplexImage& kernel : kernelsM)
      if (type >= 1 && type <= 3) result.push_back(gaborPart(plan.forward(spectrum * kernel), type));
    return result;
  }
  BComplexImage pyramid[pyramidLevelsC];
  for (int e = 0; e < pyramidLevelsC; ++e) pyramid[e] = cropSpectrum(spectrum, e);
  for (size_t n = 0; n < kernelsM.size(); ++n) {
    const int e = kernelLevelsM[n];
    if (e >= pyramidLevelsC) throw "Wrong Pyramid level\n";
    BFft2D levelPlan = pyramidFftsM[e];
    BImage<float> response = gaborPart(levelPlan.forward(pyramid[e] * reducedKernelsM[n]), type);
    for (int i = 0; i < e; ++i) response.upsample2();
    result.push_back(response);
  }
  return result;
}

BImage<float> BGabor::kernelImage(int width, int height, int index, int type) {
  setSize(width, height);
  const int count = getNofKernels();
  if (type > 0 && count > 0) {
    index = std::clamp(index, 0, count - 1);
    if (type <= 3) {
      const BComplexImage spatial = fftM.forward(kernelsM[index]).shift(widthM / 2, heightM / 2, true);
      return gaborPart(spatial, type);
    }
  }
  if (index >= 0 && index < count) return magnitude(kernelsM[index]);
  BImage<float> sum(widthM, heightM);
  sum.fill(0.0f);
  for (const BComplexImage& kernel : kernelsM) sum += magnitude(kernel);
  return sum;
}

void BGabor::dumpKernels(const char* text, int width, int height, int type) {
  dumpKernels(text, width, height, type, std::cerr);
}

void BGabor::dumpKernels(const char*, int width, int height, int type, std::ostream& out) {
  for (int i = 0; i < getNofScales(); ++i) {
    const BImage<float> m = kernelImage(width, height, i * directionsM, type);
    float lo = 0.0f, hi = 0.0f;
    minMaxFloat(m.data(), m.count(), &lo, &hi);
    out << "Kernel i/k/s: " << i << " / " << kM[i] << " / " << sigmaM[i] << "\n";
    out << "Min/Max     : " << lo << " / " << hi << "\n\n";
  }
  for (int n = 0; n < getNofKernels(); ++n)
    out << "Cropp : " << spectralExtentLevel(kernelImage(width, height, n, type), 0.02f) << "\n";
}

BComplexImage cropSpectrum(const BComplexImage& spectrum, int level) {
  if (level == 0) return spectrum;
  const int w = spectrum.width();
  const int divisor = level == 2 ? 4 : level == 3 ? 8 : level == 4 ? 16 : 2;
  const int b = (w / 2) / divisor;
  const BComplexImage top = spectrum.crop(0, 0, b, b).concatHorizontal(spectrum.crop(w - b, 0, w, b));
  const BComplexImage bottom = spectrum.crop(0, w - b, b, w).concatHorizontal(spectrum.crop(w - b, w - b, w, w));
  return top.concatVertical(bottom);
}

}  // namespace RD
