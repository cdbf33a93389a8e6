// Creates Gabor transforms by type id (from the script's type name). When
// the environment variable WRITE_KERNELS has been seen set by any create
// call, every frequency-domain transform made afterwards writes its kernels
// as kernel_f<f>_o<o>.png into the folder it named last. Safe for
// concurrent use.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kqegm {
class SharedBuffer;
}

namespace kqfea {

class Transform;

enum TransformType : int { gaborC = 0, spaceGaborC = 1, pyramidalGaborC = 2, unknownTransformC = 3 };

// "gabor" -> 0, "spaceGabor" -> 1, "pyramidalGabor" -> 2, anything else
// (case-sensitive) -> 3.
int getTransformTypeId(const std::string& nameA);

class TransformFactory {
public:
  // Throws kqxcp::Exception for an unknown type; constructor errors and
  // kernel-writing errors pass through. bufferA is not owned.
  static std::unique_ptr<Transform> create(int typeA, unsigned widthA, unsigned heightA, unsigned nFrequenciesA,
                                           unsigned nOrientationsA, float maximumA, float factorA, float sigmaA,
                                           float spaceAccuracyA, const std::vector<float>* sigmasA,
                                           const std::vector<float>* ksA, const std::vector<int>* kernelShiftA,
                                           kqegm::SharedBuffer* bufferA);
};

}  // namespace kqfea
