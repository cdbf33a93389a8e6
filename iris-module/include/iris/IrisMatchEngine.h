// The iris module's matching side over the iris engine: prepares matching
// probes from stored templates and converts codes in place between the
// plain order of stored templates and the matcher's order (transform goes
// from the matcher's order to plain), and between the internal and the keyed
// exchange form. Failures throw kqxcp::Exception. The static operations keep
// no state and are safe for concurrent use; an engine object is configured
// once by init and then only read.
#pragma once

namespace kqegm {

class IrisMatchEngine {
public:
  IrisMatchEngine();
  IrisMatchEngine(const IrisMatchEngine&) = delete;
  IrisMatchEngine& operator=(const IrisMatchEngine&) = delete;
  ~IrisMatchEngine();

  // Reads block "IRIS" of the framework configuration and checks that the
  // quality file it names can be read.
  void init();
  int searchBoxWidth() const { return searchBoxWidthM; }
  int searchBoxHeight() const { return searchBoxHeightM; }
  float similarityCheckThreshold() const { return similarityCheckThresholdM; }

  // A probe from a plain-order template of 512 or 1024 bytes; give it back
  // to freeMatchingProbe.
  static unsigned char* createMatchingProbe(const unsigned char* codeA, unsigned int lengthA);
  // Releases the probe and sets the pointer to null; a null pointer is left alone.
  static void freeMatchingProbe(unsigned char*& probeA);

  // 512-byte codes only (other lengths stay as they are): matcher -> plain
  // order, and back.
  static void transformIrisCode(unsigned char* codeA, int lengthA);
  static void untransformIrisCode(unsigned char* codeA, int lengthA);
  // The exchange form -> internal, and back; the first half of the code.
  static void convertOldToNew(unsigned char* codeA, int lengthA);
  static void convertNewToOld(unsigned char* codeA, int lengthA);
  // There is no fast verification: 0 for any two codes.
  static float verifyFastSSE4(const unsigned char* codeA, const unsigned char* codeB, int lengthA, int lengthB);

private:
  int searchBoxWidthM = 0;
  int searchBoxHeightM = 0;
  float similarityCheckThresholdM = 0.0f;
};

}  // namespace kqegm
