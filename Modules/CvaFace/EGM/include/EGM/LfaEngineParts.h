// The LFA template engine's own parts, around the recognition core's feature
// sets and probes: the algorithm's settings from the configuration, the
// stored-basis file, blob framing (the template stream, then for lfaIlmSb
// two counted float vectors), reading under the process-wide read lock, and
// the score-visualisation blocks. Errors are kqxcp::Exception naming the
// engine's functions. Blob reads are serialised process-wide; the rest is
// safe for concurrent use.
#pragma once

#include "EGM/ApiBlock.h"
#include "core/KQtypes.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kqegm {

class EngineConfig;

namespace lfa {

constexpr KQint32 lfaC = 7, lfaLowResC = 8, lfaIlmSbC = 9;

// How a feature description is set up (its set-up call and arguments).
struct DescriptionSetup {
  enum Kind { lfaKind, lowResKind, parametricKind };
  Kind kind = lfaKind;
  int bits = 0;
  bool twoBit = false;
  int coarsePatches = 0;
  int scales = 0;
  int margin = 0;
  float scaleStep = 0;
  float blurNorm = 0;
};

struct Settings {
  KQint32 algorithm = 0;
  float blurNorm = 0;
  int nofBits = 0;
  DescriptionSetup description;
  // lfaIlmSb only: the basis sets' description, the basis file (after the
  // "_norm.dat" rule) and the comparison's second-block weight.
  std::optional<DescriptionSetup> basisDescription;
  std::string basisFile;
  std::optional<float> secondBlockWeight;
  // Feature sets are made on eye-normalised input (lfaIlmSb).
  bool canonical = false;
};

// Reads the keys the algorithm needs, in order; "Unsupported algorithm: <code>.
// Only 'lfaC' or 'lfaLowResC' allowed." for a code other than 7, 8, 9.
Settings settings(KQint32 algorithmA, const EngineConfig& configA);
// With blurNormA > 0 the name's last four characters become "_norm.dat".
std::string basisFileName(const std::string& configuredA, float blurNormA);
// The 32-bit count and that many feature-set streams, each read by readSetA;
// returns the count. "Can not open file: <name>!" when it does not open; a
// count below 1, or above the bytes that follow, is refused.
std::size_t readBasisFile(const std::string& pathA, const std::function<void(std::istream&)>& readSetA);

// A new[] blob the caller deletes with delete[]: the template stream, then
// for lfaIlmSb the vectors a and b, each a 32-bit count and its floats.
void writeBlob(const std::function<void(std::ostream&)>& writeTemplateA, KQint32 algorithmA,
               const std::vector<float>& aA, const std::vector<float>& bA, unsigned char*& blobA, unsigned& sizeA);
// Under the process-wide read lock: the algorithm must be the engine's
// ("Unexpected algorithm: (exp/given)=(<name> / <name>)"); the template is
// read by readTemplateA; for lfaIlmSb a and b follow and are replaced only
// when both read whole. Other algorithms leave a and b as they were.
void readBlob(const unsigned char* blobA, unsigned lengthA, KQint32 engineAlgorithmA, KQint32 givenAlgorithmA,
              const std::function<void(std::istream&)>& readTemplateA, std::vector<float>& aA,
              std::vector<float>& bA);

// Where a patch sits: its offset and size and the eye distance they refer to.
struct PatchPlacement {
  float offsetX = 0;
  float offsetY = 0;
  float width = 0;
  float height = 0;
  float eyeDistanceLimit = 1;
};
// Clears blocksA, then one block per patch in order; std::out_of_range at
// the first patch without a score (the blocks before it stay).
void scoreBlocks(const std::vector<PatchPlacement>& patchesA, const std::vector<float>& scoresA,
                 std::vector<ApiBlock>& blocksA);

}  // namespace lfa
}  // namespace kqegm
