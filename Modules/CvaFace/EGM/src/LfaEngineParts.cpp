#include "EGM/LfaEngineParts.h"

#include "EGM/EngineInput.h"
#include "FileBytes.h"
#include "GraphStreamIo.h"
#include "EGM/AlgorithmName.h"
#include "ErrorFrame.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

namespace kqegm::lfa {

// Thrown on behalf of the LFA engine, under its source.
constexpr const char* lfaSourceC = "EGM/src/LFAEngine";

namespace {
KQint32 le32(const char* bA) {
  return static_cast<KQint32>(KQuint32(static_cast<unsigned char>(bA[0])) |
                              KQuint32(static_cast<unsigned char>(bA[1])) << 8 |
                              KQuint32(static_cast<unsigned char>(bA[2])) << 16 |
                              KQuint32(static_cast<unsigned char>(bA[3])) << 24);
}

std::mutex& readLock() {
  static std::mutex lockS;
  return lockS;
}

// A 32-bit count and that many floats; the count checked against the bytes left.
std::vector<float> readCounted(std::istream& inA, const kqxcp::ErrorOrigin& originA) {
  char count[4];
  if (!inA.read(count, 4)) kqegm::throwError("LFA template blob ends before a cohort vector", nullptr, originA);
  const KQint32 n = le32(count);
  const std::streampos at = inA.tellg();
  inA.seekg(0, std::ios::end);
  const std::streamoff left = inA.tellg() - at;
  inA.seekg(at);
  if (n < 0 || KQint64(n) * 4 > left)
    kqegm::throwError(
        "LFA template blob: cohort vector of " + std::to_string(n) + " values, " + std::to_string(left) + " bytes left",
        nullptr, originA);
  return graphio::getFloats(inA, static_cast<std::size_t>(n));
}
}  // namespace

Settings settings(KQint32 algorithmA, const EngineConfig& configA) {
  Settings s;
  if (algorithmA == lfaC || algorithmA == lfaIlmSbC) {
    s.blurNorm = configA.getFloat("TEMPLATE_MATCHING_MULTIPASS", "lfaBlurNorm");
    s.nofBits = configA.getInt("TEMPLATE_MATCHING_MULTIPASS", "lfaNofBits");
  }
  switch (algorithmA) {
    case lfaC:
      s.description = {DescriptionSetup::lfaKind, s.nofBits, s.nofBits == 2, 0, 0, 0, 0, s.blurNorm};
      break;
    case lfaLowResC:
      s.description = {DescriptionSetup::lowResKind, 0, false, 0, 0, 0, 0, 0};
      break;
    case lfaIlmSbC:
      s.basisFile = basisFileName(configA.getString("TEMPLATE_GENERATION", "LfaIlmStoredBasisFile"), s.blurNorm);
      s.basisDescription = DescriptionSetup{DescriptionSetup::parametricKind, 2, true, 4, 1, 2, 1.05f, s.blurNorm};
      s.description = {DescriptionSetup::parametricKind, s.nofBits, s.nofBits == 2, 4, 3, 2, 1.05f, s.blurNorm};
      s.secondBlockWeight = 0.5f;
      s.canonical = true;
      break;
    // Named as callers and logs know it.
    default:
      kqegm::throwError(
          "Unsupported algorithm: " + std::to_string(algorithmA) + ". Only 'lfaC' or 'lfaLowResC' allowed.", nullptr,
          {.function = "kqegm::LFAEngine::init", .source = lfaSourceC});
  }
  s.algorithm = algorithmA;
  return s;
}

std::string basisFileName(const std::string& configuredA, float blurNormA) {
  if (!(blurNormA > 0)) return configuredA;
  return configuredA.substr(0, configuredA.size() >= 4 ? configuredA.size() - 4 : configuredA.size()) + "_norm.dat";
}

std::size_t readBasisFile(const std::string& pathA, const std::function<void(std::istream&)>& readSetA) {
  // Named as callers and logs know it.
  constexpr kqxcp::ErrorOrigin originC{.function = "kqegm::LFAEngine::init", .source = lfaSourceC};
  std::ifstream in(pathA, std::ios::binary);
  if (!in) kqegm::throwError("Can not open file: " + pathA + "!", nullptr, originC);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  char count[4] = {};
  in.read(count, 4);
  const KQint32 n = le32(count);
  // Each set takes at least one byte of the file.
  if (!in || n < 1 || std::streamoff(n) > size - 4)
    kqegm::throwError("LFA basis file " + pathA + " holds " + std::to_string(n) + " feature sets in " +
                          std::to_string(size) + " bytes",
                      nullptr, originC);
  for (KQint32 i = 0; i < n; ++i) readSetA(in);
  return static_cast<std::size_t>(n);
}

void writeBlob(const std::function<void(std::ostream&)>& writeTemplateA, KQint32 algorithmA,
               const std::vector<float>& aA, const std::vector<float>& bA, unsigned char*& blobA, unsigned& sizeA) {
  std::ostringstream out(std::ios::binary);
  writeTemplateA(out);
  if (algorithmA == lfaIlmSbC) {
    for (const std::vector<float>* v : {&aA, &bA}) {
      graphio::putI32(out, static_cast<KQint32>(v->size()));
      graphio::putFloats(out, v->data(), v->size());
    }
  }
  const std::string bytes = out.str();
  // Named as callers and logs know it.
  if (bytes.size() > std::numeric_limits<unsigned>::max())
    kqegm::throwError("LFA template too large", nullptr,
                      {.function = "kqegm::LFAEngine::writeToBlob", .source = lfaSourceC});
  blobA = new unsigned char[bytes.size()];
  std::memcpy(blobA, bytes.data(), bytes.size());
  sizeA = static_cast<unsigned>(bytes.size());
}

namespace {

// A read buffer over the caller's bytes, so a blob is read where it lies;
// it seeks as a string stream does.
class BytesBuffer : public std::streambuf {
 public:
  BytesBuffer(const unsigned char* bytesA, unsigned lengthA) {
    char* first = const_cast<char*>(reinterpret_cast<const char*>(bytesA));
    setg(first, first, first + lengthA);
  }

 protected:
  pos_type seekoff(off_type offA, std::ios_base::seekdir dirA, std::ios_base::openmode whichA) override {
    char* from = dirA == std::ios_base::beg ? eback() : dirA == std::ios_base::cur ? gptr() : egptr();
    if (!(whichA & std::ios_base::in) || offA < eback() - from || offA > egptr() - from) return off_type(-1);
    setg(eback(), from + offA, egptr());
    return off_type(gptr() - eback());
  }
  pos_type seekpos(pos_type posA, std::ios_base::openmode whichA) override {
    return seekoff(off_type(posA), std::ios_base::beg, whichA);
  }
};

}  // namespace

void readBlob(const unsigned char* blobA, unsigned lengthA, KQint32 engineAlgorithmA, KQint32 givenAlgorithmA,
              const std::function<void(std::istream&)>& readTemplateA, std::vector<float>& aA,
              std::vector<float>& bA) {
  // Named as callers and logs know it.
  constexpr kqxcp::ErrorOrigin originC{.function = "kqegm::LFAEngine::read", .source = lfaSourceC};
  std::lock_guard<std::mutex> guard(readLock());
  if (givenAlgorithmA != engineAlgorithmA)
    kqegm::throwError("Unexpected algorithm: (exp/given)=(" + kqfrc::algorithmName(unsigned(engineAlgorithmA)) + " / " +
                          kqfrc::algorithmName(unsigned(givenAlgorithmA)) + ")",
                      nullptr, originC);
  BytesBuffer bytes(blobA, lengthA);
  std::istream in(&bytes);
  readTemplateA(in);
  if (engineAlgorithmA != lfaIlmSbC) return;
  std::vector<float> a = readCounted(in, originC);
  std::vector<float> b = readCounted(in, originC);
  aA = std::move(a);
  bA = std::move(b);
}

void scoreBlocks(const std::vector<PatchPlacement>& patchesA, const std::vector<float>& scoresA,
                 std::vector<ApiBlock>& blocksA) {
  blocksA.clear();
  for (std::size_t i = 0; i < patchesA.size(); ++i) {
    const PatchPlacement& p = patchesA[i];
    const float score = scoresA.at(i);
    blocksA.push_back({p.offsetX / p.eyeDistanceLimit, p.offsetY / p.eyeDistanceLimit, p.width / p.eyeDistanceLimit,
                       p.height / p.eyeDistanceLimit, score});
  }
}

}  // namespace kqegm::lfa
