// Debug pictures of the FMF filters. Each call turns its data into an 8-bit
// grey picture, writes it as a PNG named by the local date and time and a
// process-wide counter ("2026_01_31_09_05_0700003.png") into the working
// directory, and appends its description and picture to "log.html" there.
// Float data are scaled from their minimum to their maximum onto 0..255,
// complex data by their real part from the middle of its range to its
// maximum; bytes and images are written as they are.
#pragma once

#include "platform/ipp/types.h"

#include <string>

namespace wtimg {
class Image;
}

namespace kqegm {

class FmfDebugImageLog {
public:
  // A null image adds the description alone.
  static void write(const std::string& descriptionA, const wtimg::Image* imageA);
  static void write(const std::string& descriptionA, const float* valuesA, unsigned widthA, unsigned heightA);
  static void write(const std::string& descriptionA, const platform::ipp::Complex32f* valuesA, unsigned widthA,
                    unsigned heightA);
  static void write(const std::string& descriptionA, const unsigned char* bytesA, unsigned widthA,
                    unsigned heightA);
  // Calls so far (the counter of the next file name).
  static unsigned written();
};

}  // namespace kqegm
