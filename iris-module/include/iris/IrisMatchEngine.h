// The iris module's match engine. Its static operations rearrange an iris
// code in place, keeping its size: into the order the matcher reads
// (transform) and back, and between the old and the new layout of a
// transformed code. Failures throw kqxcp::Exception. The static operations
// keep no state and are safe for concurrent use; one engine object serves
// one thread.
#pragma once

namespace kqegm {

class IrisMatchEngine {
public:
  IrisMatchEngine();
  IrisMatchEngine(const IrisMatchEngine&) = delete;
  IrisMatchEngine& operator=(const IrisMatchEngine&) = delete;
  ~IrisMatchEngine();

  // Prepares the engine for use.
  void init();
  bool isInitialised() const { return initialisedM; }

  static void transformIrisCode(unsigned char* dataA, int sizeA);
  static void untransformIrisCode(unsigned char* dataA, int sizeA);
  static void convertOldToNew(unsigned char* dataA, int sizeA);
  static void convertNewToOld(unsigned char* dataA, int sizeA);

private:
  bool initialisedM = false;
};

}  // namespace kqegm
