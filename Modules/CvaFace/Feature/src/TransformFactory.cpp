/*
 * Creates the transform that a type number selects and can write the kernels of a new
 * GaborTransform to image files. getTransformTypeId turns a configured name into that number, and
 * create switches on it. Each create call first consults the export setting, which is shared by
 * the whole process and guarded by a mutex, before it builds anything.
 */
#include "Feature/TransformFactory.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "Feature/GaborTransform.h"
#include "Feature/PyramidalTransform.h"
#include "Feature/SpaceGaborTrafo.h"
#include "core/Throw.h"

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace kqfea {

namespace {

// Where kernels are written, set from WRITE_KERNELS by any create call and
// kept for the life of the process.
struct KernelExport {
  std::mutex mutex;
  bool write = false;
  std::string folder;
};

KernelExport& kernelExport() {
  // A function-local static is initialised on first use, even when several threads arrive
  // together, so no start-up order matters.
  static KernelExport state;
  return state;
}

struct KernelTarget {
  bool write;
  std::string folder;
};

// Takes up WRITE_KERNELS when it is set; returns what this call does.
KernelTarget kernelTarget() {
  KernelExport& state = kernelExport();
  std::lock_guard lock(state.mutex);
  // Once seen, the setting persists: removing the variable later does not stop the export, while a
  // new value replaces the folder.
  if (const char* folder = std::getenv("WRITE_KERNELS")) {
    state.folder = folder;
    state.write = true;
  }
  // The folder is copied under the lock, so the caller can write files without holding it and a
  // concurrent change cannot touch its string.
  return {state.write, state.folder};
}

// One image object is refilled for each kernel. Frequency 0 and orientation 3 go to
// kernel_f0_o3.png, and an existing file of that name is overwritten.
void writeKernels(const GaborTransform& transformA, const std::string& folderA) {
  wtimg::ByteImage image(1, 1, int(wtimg::channelSequenceGray), 0, nullptr, wtimg::unitNone, 0u, 0u);
  for (unsigned f = 0; f < transformA.nFrequencies(); ++f)
    for (unsigned o = 0; o < transformA.nOrientations(); ++o) {
      transformA.kernelImage(f, o, image);
      std::ofstream out(folderA + "/kernel_f" + std::to_string(f) + "_o" + std::to_string(o) + ".png",
                        std::ios::binary | std::ios::trunc);
      kqioi::IOImage(image).writePng(out, nullptr);
    }
}

}  // namespace

// The comparison is exact and case-sensitive, so "Gabor" counts as unknown. No exception is thrown
// here.
int getTransformTypeId(const std::string& nameA) {
  if (nameA == "gabor") return gaborC;
  if (nameA == "spaceGabor") return spaceGaborC;
  if (nameA == "pyramidalGabor") return pyramidalGaborC;
  return unknownTransformC;
}

std::unique_ptr<Transform> TransformFactory::create(int typeA, unsigned widthA, unsigned heightA,
                                                    unsigned nFrequenciesA, unsigned nOrientationsA, float maximumA,
                                                    float factorA, float sigmaA, float spaceAccuracyA,
                                                    const std::vector<float>* sigmasA, const std::vector<float>* ksA,
                                                    const std::vector<int>* kernelShiftA,
                                                    kqegm::SharedBuffer* bufferA) {
  // This runs before the type is examined, so even a call that is refused or builds another kind
  // of transform takes up the setting.
  const KernelTarget kernels = kernelTarget();
  switch (typeA) {
    case gaborC: {
      auto transform = std::make_unique<GaborTransform>(widthA, heightA, nFrequenciesA, nOrientationsA, maximumA,
                                                        factorA, sigmaA, sigmasA, ksA, bufferA);
      // The export happens before the transform is handed over; if it throws, the unique_ptr
      // releases the new object.
      if (kernels.write) writeKernels(*transform, kernels.folder);
      return transform;
    }
    case spaceGaborC:
      // Resolution 0 makes each kernel's size follow from sigma, wave number and spaceAccuracyA,
      // and the angle 0 starts the orientations at the x axis. The sigma and wave number lists,
      // the shifts and the shared buffer are not used for this type.
      return std::make_unique<SpaceGaborTrafo>(widthA, heightA, nFrequenciesA, nOrientationsA, maximumA, factorA,
                                               sigmaA, spaceAccuracyA, 0, 0.0f, true);
    case pyramidalGaborC:
      return std::make_unique<PyramidalTransform>(widthA, heightA, nFrequenciesA, nOrientationsA, maximumA, factorA,
                                                  sigmaA, sigmasA, ksA, kernelShiftA, bufferA);
    default: break;
  }
  // Named as callers and logs know it: the source and line of the refusal.
  kqxcp::throwError("TransformFactory::create(...):\n unknown Transformtype", nullptr,
                    {.source = "Feature/src/TransformFactory", .line = 210});
}

}  // namespace kqfea
