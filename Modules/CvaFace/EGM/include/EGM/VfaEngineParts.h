// The VFA template engine's own parts, around the recognition core's VFA
// model: the data files, block count, thread count and mode from the
// configuration; the HGM features a mode needs; the comparison of two
// templates (byte dot product / 127^2); and the template's stream form (a
// 32-bit length, then the signed bytes). Errors are kqxcp::Exception naming
// the engine's functions. Safe for concurrent use.
#pragma once

#include "core/KQtypes.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace kqegm {

class EngineConfig;

namespace vfa {

enum class Mode { lfaOnly, hgmOnly, bothParts };

struct Settings {
  KQint32 algorithm = 255;
  std::string lfaSubspaceFile, lfaBasisFile, hgmSubspaceFile, hgmBasisFile;
  int numberOfBlocks = 0;
  int numberOfThreads = 1;  // at least 1
  Mode mode = Mode::lfaOnly;
  // Subspace blocks read from the LFA-VFA subspace file: 1 with both parts.
  int lfaBlocks() const { return mode == Mode::bothParts ? 1 : numberOfBlocks; }
};

// The six keys of block TEMPLATE_GENERATION under the prefix "vfa", "vfa2"
// or "vfa3" (codes 6, 13, 17), then the mode; "Unsupported algorithm:
// "<name>"." for another code, "Subspace and basis data filenames
// inconsistent." when the names allow no mode.
Settings settings(KQint32 algorithmA, const EngineConfig& configA);
// The floats of the HGM features a mode uses; HGM modes refuse missing
// features or a length that is not a positive multiple of 4.
std::vector<float> hgmFeatures(Mode modeA, const unsigned char* featuresA, unsigned lengthA);
// Sum of a_i b_i over the common length, / 16129; unequal lengths refused.
float verify(const std::vector<signed char>& aA, const std::vector<signed char>& bA);
void write(const std::vector<signed char>& templateA, std::ostream& outA);
// A negative length or one beyond the stream's bytes is refused.
std::vector<signed char> read(std::istream& inA);

}  // namespace vfa
}  // namespace kqegm
