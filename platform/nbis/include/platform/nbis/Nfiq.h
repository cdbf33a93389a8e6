// NFIQ 1.0 ratings by NBIS's nfiq program: an 8-bit grey image is written
// raw into the program's private folder and rated with `nfiq -v -raw
// W,H,8,PPI`; its last line holds the class and the network's confidence,
// the lines before it the feature vector. nfiq leaves the vector out when it
// rated without its network: with five minutiae or fewer (an empty image
// has none, and nfiq counts minutiae before it looks for foreground) it
// gives class 5 with confidence 1, and so does this rating, with result
// kNfiqTooFewMinutiae. Safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/nbis/ProgramRunner.h"

namespace platform::nbis {

// NBIS's code for a rating made without the network (class 5, confidence 1).
inline constexpr int kNfiqTooFewMinutiae = 2;

struct NfiqRating {
  int result = 0;        // 0, kNfiqTooFewMinutiae, or nfiq's negative failure code (its exit status)
  int nfiq = 0;          // class 1 (best) to 5
  float confidence = 0;  // 0 to 1
};

// REQUIRES: pixels.size() == width * height.
// Throws NbisError without NBIS (naming nfiq and NBIS_BIN), for an image
// smaller than 256 x 256 pixels or a non-positive resolution, and for
// output that does not have the program's form (with the program's text).
NfiqRating RateWithNfiq(std::span<const std::uint8_t> pixels, int width, int height, int ppi,
                        const std::string& configuredFolder = "", const RunLimits& limits = {});

// The class and confidence of nfiq's last output line ("<class> <confidence>");
// without a line before it (no feature vector) the result is
// kNfiqTooFewMinutiae. Throws NbisError naming the text when it has another
// form, and for a rating without a vector that is not class 5 at confidence 1.
NfiqRating ParseNfiqOutput(const std::string& output);

}  // namespace platform::nbis
