#include "EGM/VfaEngineParts.h"

#include "EGM/EngineInput.h"
#include "GraphStreamIo.h"
#include "EGM/AlgorithmName.h"
#include "ErrorFrame.h"

#include <cstring>
#include <istream>
#include <ostream>

namespace kqegm::vfa {

// Thrown on behalf of the VFA engine, under its source.
constexpr const char* vfaSourceC = "EGM/src/VFAEngine";

Settings settings(KQint32 algorithmA, const EngineConfig& configA) {
  // Named as callers and logs know it.
  constexpr kqxcp::ErrorOrigin originC{.function = "kqegm::VFAEngine::init", .source = vfaSourceC};
  std::string prefix;
  switch (algorithmA) {
    case 6: prefix = "vfa"; break;
    case 13: prefix = "vfa2"; break;
    case 17: prefix = "vfa3"; break;
    default:
      kqegm::throwError("Unsupported algorithm: \"" + kqfrc::algorithmName(unsigned(algorithmA)) + "\".", nullptr,
                        originC);
  }
  const char* blockC = "TEMPLATE_GENERATION";
  Settings s;
  // The model files are trained data: a configuration that names none means
  // the station does not have them.
  try {
    s.lfaSubspaceFile = configA.getString(blockC, prefix + "SubSpaceDataFilenameLfa");
    s.lfaBasisFile = configA.getString(blockC, prefix + "BasisDataFilenameLfa");
    s.hgmSubspaceFile = configA.getString(blockC, prefix + "SubSpaceDataFilenameHgm");
    s.hgmBasisFile = configA.getString(blockC, prefix + "BasisDataFilenameHgm");
    s.numberOfBlocks = configA.getInt(blockC, prefix + "NumberOfBlocks");
    s.numberOfThreads = std::max(1, configA.getInt(blockC, prefix + "NumberOfThreads"));
  } catch (const kqxcp::Exception& caught) {
    kqegm::throwError(std::string("VFA data not available: the configuration does not name it: ") +
                          (caught.getMessage() != nullptr ? caught.getMessage() : ""),
                      nullptr, originC);
  }
  const bool anyHgm = !s.hgmSubspaceFile.empty() || !s.hgmBasisFile.empty();
  const bool anyLfa = !s.lfaSubspaceFile.empty() || !s.lfaBasisFile.empty();
  const bool bothLfa = !s.lfaSubspaceFile.empty() && !s.lfaBasisFile.empty();
  if (anyHgm)
    s.mode = anyLfa ? Mode::bothParts : Mode::hgmOnly;
  else if (bothLfa)
    s.mode = Mode::lfaOnly;
  else
    kqegm::throwError("Subspace and basis data filenames inconsistent.", nullptr, originC);
  s.algorithm = algorithmA;
  return s;
}

std::vector<float> hgmFeatures(Mode modeA, const unsigned char* featuresA, unsigned lengthA) {
  if (modeA == Mode::lfaOnly) return {};
  // Named as callers and logs know it.
  if (featuresA == nullptr || lengthA == 0 || lengthA % 4 != 0)
    kqegm::throwError("VFA template needs HGM float features: " + std::to_string(lengthA) + " bytes given", nullptr,
                      {.function = "kqegm::VFAEngine::createTemplate", .source = vfaSourceC});
  std::vector<float> values(lengthA / 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    KQuint32 bits = 0;
    for (int k = 3; k >= 0; --k) bits = bits << 8 | featuresA[4 * i + k];
    std::memcpy(&values[i], &bits, 4);
  }
  return values;
}

float verify(const std::vector<signed char>& aA, const std::vector<signed char>& bA) {
  // Named as callers and logs know it.
  if (aA.size() != bA.size())
    kqegm::throwError("VFA templates of " + std::to_string(aA.size()) + " and " + std::to_string(bA.size()) + " bytes",
                      nullptr, {.function = "kqegm::VFAEngine::verify", .source = vfaSourceC});
  KQint64 sum = 0;
  for (std::size_t i = 0; i < aA.size(); ++i) sum += KQint32(aA[i]) * bA[i];
  return static_cast<float>(sum) / 16129.0f;
}

void write(const std::vector<signed char>& templateA, std::ostream& outA) {
  graphio::putI32(outA, static_cast<KQint32>(templateA.size()));
  outA.write(reinterpret_cast<const char*>(templateA.data()), static_cast<std::streamsize>(templateA.size()));
}

std::vector<signed char> read(std::istream& inA) {
  // Named as callers and logs know it.
  constexpr kqxcp::ErrorOrigin originC{.function = "kqegm::VFAEngine::read", .source = vfaSourceC};
  const std::streampos start = inA.tellg();
  inA.seekg(0, std::ios::end);
  const std::streamoff size = inA.tellg() - start;
  inA.seekg(start);
  if (size < 4) kqegm::throwError("VFA template stream of " + std::to_string(size) + " bytes", nullptr, originC);
  const KQint32 n = graphio::getI32(inA);
  if (n < 0 || std::streamoff(n) > size - 4)
    kqegm::throwError(
        "VFA template stream: length " + std::to_string(n) + " with " + std::to_string(size - 4) + " bytes", nullptr,
        originC);
  return graphio::getSignedBytes(inA, static_cast<std::size_t>(n));
}

}  // namespace kqegm::vfa
