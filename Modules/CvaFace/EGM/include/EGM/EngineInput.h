// What the face template engines take from their callers: configuration
// values of the framework configuration file, the face image as grey or
// three-byte colour pixels, and the eye positions. Errors are
// kqxcp::Exception naming the engine's function. Safe for concurrent use.
#pragma once

#include "core/KQtypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wtimg {
class FacialFeaturePoints;
class Image;
}  // namespace wtimg

namespace kqegm {

// Typed look-ups of block and key; a missing key throws.
class EngineConfig {
public:
  virtual ~EngineConfig();
  virtual float getFloat(const std::string& blockA, const std::string& keyA) const = 0;
  virtual int getInt(const std::string& blockA, const std::string& keyA) const = 0;
  virtual std::string getString(const std::string& blockA, const std::string& keyA) const = 0;
};

// The framework configuration file (read on first use).
class FrameworkEngineConfig : public EngineConfig {
public:
  float getFloat(const std::string& blockA, const std::string& keyA) const override;
  int getInt(const std::string& blockA, const std::string& keyA) const override;
  std::string getString(const std::string& blockA, const std::string& keyA) const override;
};

// Pixels row after row without gaps; channels 1 (grey) or 3 (colour).
struct EnginePixels {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> bytes;
};

// Grey images as they are, colour ones (either channel order) as grey of
// 0.3 R + 0.585 G + 0.115 B; any other kind: "Cannot create <engineA>
// template, image type not supported." (functionA).
EnginePixels greyPixels(const wtimg::Image* imageA, const char* engineA, const char* functionA);
// Three bytes per pixel: grey values repeated, colour bytes as they are.
EnginePixels colourBlockPixels(const wtimg::Image* imageA, const char* engineA, const char* functionA);
// Left-eye x, y, right-eye x, y from the feature points 1 and 5.
std::vector<int> eyePositions(const wtimg::FacialFeaturePoints* pointsA, const char* functionA);

}  // namespace kqegm
