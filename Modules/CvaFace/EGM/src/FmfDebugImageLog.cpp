/*
 * Appends descriptions and images to log.html in the working directory, with each image stored as
 * a PNG file beside it. The overloads for float, complex and byte arrays turn their values into a
 * grey image and end in the overload that takes an image, which does the file work. A process-wide
 * mutex and counter keep entries whole and number them.
 */
#include "EGM/FmfDebugImageLog.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "core/DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace kqegm {

namespace {

// The mutex is not recursive: it is taken in the image overload alone, and the other overloads
// must call that one without holding it.
std::mutex debugLogMutex;
unsigned debugLogCounter = 0;

// Finite values from lowA..highA onto 0..255 (below lowA 0); all 0 when the range is empty.
std::vector<std::uint8_t> debugLogBytes(const std::vector<float>& valuesA, float lowA, float highA) {
  std::vector<std::uint8_t> bytes(valuesA.size(), 0);
  // Written as a negation so that a NaN bound also ends here.
  if (!(highA > lowA)) return bytes;
  const double factor = 255.0 / (double(highA) - lowA);
  // Values are rounded and clamped: in the range 0 to 2 the factor is 127.5 and the value 1
  // becomes 128. NaN and infinite values keep the 0 set above.
  for (std::size_t k = 0; k < valuesA.size(); ++k)
    if (std::isfinite(valuesA[k]))
      bytes[k] = std::uint8_t(std::clamp(std::floor((double(valuesA[k]) - lowA) * factor + 0.5), 0.0, 255.0));
  return bytes;
}

void debugLogRange(const std::vector<float>& valuesA, float& lowA, float& highA) {
  lowA = highA = 0.0f;
  // Starts from the first finite value; if there is none both bounds stay 0, which debugLogBytes
  // turns into a black image.
  bool first = true;
  for (float value : valuesA) {
    if (!std::isfinite(value)) continue;
    lowA = first ? value : std::min(lowA, value);
    highA = first ? value : std::max(highA, value);
    first = false;
  }
}

}  // namespace

void FmfDebugImageLog::write(const std::string& descriptionA, const wtimg::Image* imageA) {
  std::lock_guard lock(debugLogMutex);
  kqutl::DateTime now;
  now.now();
  char name[64];
  // The counter follows the seconds directly: second 5 and counter 7 end the name in 0500007.png.
  // It keeps images of the same second apart.
  std::snprintf(name, sizeof name, "%d_%02d_%02d_%02d_%02d_%02d%05u.png", now.year(), now.month(), now.day(),
                now.hour(), now.minute(), now.second(), debugLogCounter);
  std::ofstream page("log.html", std::ios::app);
  if (debugLogCounter == 0) page << "<html><body>\n\n" << "<hr/><hr/><br/><br/>\n\n";
  page << descriptionA << "<br/>\n";
  if (imageA != nullptr) page << "<img src=\"" << name << "\" />\n";
  page << "<hr/>\n";
  if (imageA != nullptr) {
    std::ofstream png(name, std::ios::binary);
    kqioi::IOImage(const_cast<wtimg::Image&>(*imageA)).writePng(png, nullptr);
  }
  // Entries without an image count too.
  ++debugLogCounter;
}

void FmfDebugImageLog::write(const std::string& descriptionA, const float* valuesA, unsigned widthA,
                             unsigned heightA) {
  const std::vector<float> values(valuesA, valuesA + std::size_t(widthA) * heightA);
  float low, high;
  debugLogRange(values, low, high);
  // The temporary byte vector lives until the end of this statement, so its pointer stays valid
  // throughout the call.
  write(descriptionA, debugLogBytes(values, low, high).data(), widthA, heightA);
}

void FmfDebugImageLog::write(const std::string& descriptionA, const platform::ipp::Complex32f* valuesA,
                             unsigned widthA, unsigned heightA) {
  std::vector<float> real(std::size_t(widthA) * heightA);
  for (std::size_t k = 0; k < real.size(); ++k) real[k] = valuesA[k].re;
  float low, high;
  debugLogRange(real, low, high);
  // The range starts at its middle, so the lower half turns black: for real parts from 0 to 10, 5
  // gives 0 and 7.5 gives 128.
  write(descriptionA, debugLogBytes(real, low + (high - low) / 2.0f, high).data(), widthA, heightA);
}

void FmfDebugImageLog::write(const std::string& descriptionA, const unsigned char* bytesA, unsigned widthA,
                             unsigned heightA) {
  const wtimg::ByteImage image(widthA, heightA, 0, 0, bytesA, wtimg::unitNone, 0, 0);
  write(descriptionA, &image);
}

unsigned FmfDebugImageLog::written() {
  std::lock_guard lock(debugLogMutex);
  return debugLogCounter;
}

}  // namespace kqegm
