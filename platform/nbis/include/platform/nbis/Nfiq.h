// NFIQ 1.0 ratings by NBIS's nfiq program: an 8-bit grey image is written
// raw into the program's private folder and rated with `nfiq -v -raw
// W,H,8,PPI`; its last line holds the class and the network's confidence.
// Safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/nbis/ProgramRunner.h"

namespace platform::nbis {

struct NfiqRating {
  int result = 0;        // 0, or nfiq's negative failure code (its exit status)
  int nfiq = 0;          // class 1 (best) to 5
  float confidence = 0;  // 0 to 1
};

// REQUIRES: pixels.size() == width * height.
// Throws NbisError without NBIS (naming nfiq and NBIS_BIN), for an image
// smaller than 256 x 256 pixels or a non-positive resolution, and for
// output that does not have the program's form (with the program's text).
NfiqRating RateWithNfiq(std::span<const std::uint8_t> pixels, int width, int height, int ppi,
                        const std::string& configuredFolder = "", const RunLimits& limits = {});

// The class and confidence of nfiq's last output line ("<class> <confidence>").
// Throws NbisError naming the text when it has another form.
NfiqRating ParseNfiqOutput(const std::string& output);

}  // namespace platform::nbis
