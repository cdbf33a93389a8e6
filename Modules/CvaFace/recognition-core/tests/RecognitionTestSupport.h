// Fixtures of the recognition-core tests: seeded images and patch settings.
#pragma once

#include "EGM/EngineInput.h"
#include "rd/BCanonicalFace.h"
#include "recognition/PatchDescription.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace rctest {

// Engine settings from a map of "block/key" texts; a missing key throws.
class MapConfig : public kqegm::EngineConfig {
 public:
  std::map<std::string, std::string> values;
  std::string find(const std::string& block, const std::string& key) const {
    auto at = values.find(block + "/" + key);
    if (at == values.end()) throw std::runtime_error("no " + key);
    return at->second;
  }
  float getFloat(const std::string& b, const std::string& k) const override { return std::stof(find(b, k)); }
  int getInt(const std::string& b, const std::string& k) const override { return std::stoi(find(b, k)); }
  std::string getString(const std::string& b, const std::string& k) const override { return find(b, k); }
};

inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, int top = 255) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(0, top);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(dist(rng));
  return v;
}

// A float image of seeded grey values 0 .. 255.
inline RD::BImage<float> randomImage(int w, int h, uint32_t seed) {
  const auto bytes = randomBytes(static_cast<size_t>(w) * h, seed);
  RD::BImage<float> img(w, h);
  for (int i = 0; i < w * h; ++i) img.data()[i] = bytes[i];
  return img;
}

// A 200 x 240 grey face-sized test image of smooth waves and noise.
inline RD::BImage<RD::uchar> testFace(uint32_t seed) {
  const auto noise = randomBytes(200 * 240, seed, 40);
  RD::BImage<RD::uchar> img(200, 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 200; ++x)
      img.set(x, y, static_cast<RD::uchar>(100 + 60 * std::sin(x * 0.11 + seed) * std::cos(y * 0.07) + noise[y * 200 + x]));
  return img;
}

inline RD::BFaceLocation eyes(int lx, int ly, int rx, int ry) {
  RD::BFaceLocation f;
  f.left = RD::BPoint(lx, ly);
  f.right = RD::BPoint(rx, ry);
  return f;
}

// Smooth grey waves: the SAD of a block grows with its distance from the
// matching shift, so coarse-to-fine searches find the match.
inline RD::BImage<float> smoothImage(int w, int h) {
  RD::BImage<float> img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.set(x, y, std::floor(128.0f + 100.0f * std::sin(x * 0.3f + 0.5f) * std::cos(y * 0.25f)));
  return img;
}

inline RD::CPatchSettings patchSettings(int width, int height, int marginX, int marginY, int coarseCandidates) {
  RD::CPatchSettings s;
  s.width = width;
  s.height = height;
  s.marginX = marginX;
  s.marginY = marginY;
  s.coarseCandidates = coarseCandidates;
  return s;
}

// Two outputs: the cut and its negative.
class TwoOutputs : public RD::CFeatureTransformator {
 public:
  using RD::CFeatureTransformator::CFeatureTransformator;
  std::vector<RD::BImage<float>>& transform(std::vector<RD::BImage<float>>& out, const RD::BImage<float>& cut, int) override {
    RD::BImage<float> negative(cut.width(), cut.height());
    for (int i = 0; i < cut.count(); ++i) negative.data()[i] = 255.0f - cut.data()[i];
    out = {cut, negative};
    return out;
  }
  std::unique_ptr<RD::CFeatureTransformator> clone(RD::CPatchDescription* ownerA) const override {
    return std::make_unique<TwoOutputs>(ownerA);
  }
};

// The bytes t.write() gives.
template <class T>
std::string bytesOf(const T& t) {
  std::ostringstream out;
  t.write(out);
  return out.str();
}

template <class F>
std::string thrownText(F&& f) {
  try {
    f();
  } catch (const char* text) {
    return text;
  }
  return "(nothing thrown)";
}

}  // namespace rctest
