/*
 * Wraps the Halvek library's probe and code-order calls behind methods that take raw byte buffers.
 * Each conversion puts the caller's pointer and length into a HalvekIrisCode, makes one library
 * call, and turns a result other than HALVEK_OK into an exception through failMatchEngine. The
 * reorders work directly on the caller's buffer, while the old/new conversions write to a second
 * buffer and copy back only on success. Probes leave as opaque byte pointers and must come back
 * through freeMatchingProbe.
 */
#include "iris/IrisMatchEngine.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Orlec2007.h"
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "core/Throw.h"
#include "core/IniFile.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.2 $";

// Named by the caller: the engine operation callers and logs know, which
// several steps serve.
[[noreturn]] void failMatchEngine(const std::string& messageA, const char* functionA,
                                  std::source_location whereA = std::source_location::current()) {
  // whereA is a default argument, so it is evaluated at the call and records the line of the
  // failing step, while functionA names the public operation.
  kqxcp::throwError(messageA, revisionC, kqxcp::knownAs(functionA), whereA);
}

// A code record around the caller's bytes; the normalised image is unused.
HalvekIrisCode codeRecord(unsigned char* codeA, int lengthA) {
  HalvekIrisCode record{};
  record.code = codeA;
  record.length = lengthA;
  record.codeQuality = 0.0f;
  return record;
}

// For the reorders, which read only the code and its length: the 4 KiB
// image is left unset rather than cleared on every call.
void reorderCode(unsigned char* codeA, int lengthA, int32_t (*reorderA)(HalvekIrisCode*), const char* messageA,
                 const char* functionA) {
  HalvekIrisCode record;
  record.code = codeA;
  record.length = lengthA;
  record.codeQuality = 0.0f;
  // The record points at the caller's buffer, so what the reorder writes through code lands there.
  // The record itself is dropped, so a length changed by the call would go unnoticed.
  if (reorderA(&record) != HALVEK_OK) failMatchEngine(messageA, functionA);
}
}  // namespace

namespace kqegm {

IrisMatchEngine::IrisMatchEngine() = default;
IrisMatchEngine::~IrisMatchEngine() = default;

void IrisMatchEngine::init() {
  using kqutl::CorvanaInformation;
  searchBoxWidthM = CorvanaInformation::getIntFromConfigFile("IRIS", "searchboxWidth");
  searchBoxHeightM = CorvanaInformation::getIntFromConfigFile("IRIS", "searchboxHeight");
  similarityCheckThresholdM = CorvanaInformation::getFloatFromConfigFile("IRIS", "irisBestShotAnalysisSimCheckThreshold");
  const std::string qualityFile = CorvanaInformation::getStdStringFromConfigFile("IRIS", "QualityIniFile");
  // Only the construction counts here: no value is read from check, and it is gone when init
  // returns.
  kqutl::IniFile check(qualityFile.c_str());
}

// The returned pointer is really a HalvekIrisProbe, not a byte array. The caller owns it and must
// release it with freeMatchingProbe, never with delete[].
unsigned char* IrisMatchEngine::createMatchingProbe(const unsigned char* codeA, unsigned int lengthA) {
  constexpr const char* functionC = "kqegm::IrisMatchEngine::createMatchingProbe";
  constexpr const char* messageC = "IrisMatchEngine::identifyStart failed to load probe...";
  if (codeA == nullptr) failMatchEngine(messageC, functionC);
  // The record's code pointer is not const, hence the cast.
  HalvekIrisCode record = codeRecord(const_cast<unsigned char*>(codeA), int(lengthA));
  auto probe = std::make_unique<HalvekIrisProbe>();
  probe->plain = nullptr;
  probe->rearranged = nullptr;
  // Until the load succeeds the unique_ptr owns the probe, so a throw here frees the struct;
  // release comes only afterwards.
  if (HalvekDLLRecogLoadIrisProbe(&record, probe.get()) != HALVEK_OK) failMatchEngine(messageC, functionC);
  return reinterpret_cast<unsigned char*>(probe.release());
}

// Takes the pointer by reference and nulls it, so a second call with the same variable returns at
// once. The library's destroy call needs the struct and must run before the delete.
void IrisMatchEngine::freeMatchingProbe(unsigned char*& probeA) {
  if (probeA == nullptr) return;
  auto* probe = reinterpret_cast<HalvekIrisProbe*>(probeA);
  HalvekDLLRecogDestroyIrisProbe(probe);
  delete probe;
  probeA = nullptr;
}

void IrisMatchEngine::transformIrisCode(unsigned char* codeA, int lengthA) {
  constexpr const char* functionC = "kqegm::IrisMatchEngine::transformIrisCode";
  constexpr const char* messageC = "IrisMatchEngine::transformIrisCode failed to transform iris code...";
  reorderCode(codeA, lengthA, HalvekDLLTransformCode, messageC, functionC);
}

void IrisMatchEngine::untransformIrisCode(unsigned char* codeA, int lengthA) {
  constexpr const char* functionC = "kqegm::IrisMatchEngine::untransformIrisCode";
  constexpr const char* messageC = "IrisMatchEngine::untransformIrisCode failed to transform iris code...";
  reorderCode(codeA, lengthA, HalvekDLLUntransformCode, messageC, functionC);
}

void IrisMatchEngine::convertOldToNew(unsigned char* codeA, int lengthA) {
  constexpr const char* functionC = "kqegm::IrisMatchEngine::convertOldToNew";
  // Checked before the vector is sized: a negative length cast to size_t would ask for an enormous
  // buffer.
  if (codeA == nullptr || lengthA <= 0) failMatchEngine("HalvekDLLImportTransformedCode failed (8). ", functionC);
  std::vector<unsigned char> output(size_t(lengthA), 0);
  const HalvekIrisCode input = codeRecord(codeA, lengthA);
  HalvekIrisCode result = codeRecord(output.data(), lengthA);
  const int32_t code = HalvekDLLImportTransformedCode(&input, &result);
  if (code != HALVEK_OK) failMatchEngine("HalvekDLLImportTransformedCode failed (" + std::to_string(code) + "). ", functionC);
  // result.length went in as lengthA and the library may rewrite it. The copy below takes lengthA
  // bytes, so a shorter result would otherwise bring the buffer's zero filling into the caller's
  // code.
  if (result.length != lengthA) {
    failMatchEngine("Unexpected size after HalvekDLLImportTransformedCode exp/rec = (" + std::to_string(lengthA) + " / " +
             std::to_string(result.length) + " )",
         functionC);
  }
  std::memcpy(codeA, output.data(), size_t(lengthA));
}

void IrisMatchEngine::convertNewToOld(unsigned char* codeA, int lengthA) {
  constexpr const char* functionC = "kqegm::IrisMatchEngine::convertNewToOld";
  if (codeA == nullptr || lengthA <= 0) failMatchEngine("HalvekDLLExportTransformedCode failed, code 8.", functionC);
  // The library gets a copy of the code, so codeA keeps its old bytes if the export fails and is
  // overwritten only by the last line.
  std::vector<unsigned char> input(codeA, codeA + lengthA), output(size_t(lengthA), 0);
  const HalvekIrisCode source = codeRecord(input.data(), lengthA);
  HalvekIrisCode result = codeRecord(output.data(), lengthA);
  const int32_t code = HalvekDLLExportTransformedCode(&source, &result);
  if (code != HALVEK_OK) failMatchEngine("HalvekDLLExportTransformedCode failed, code " + std::to_string(code) + ".", functionC);
  std::memcpy(codeA, output.data(), size_t(lengthA));
}

float IrisMatchEngine::verifyFastSSE4(const unsigned char*, const unsigned char*, int, int) { return 0.0f; }

}  // namespace kqegm
