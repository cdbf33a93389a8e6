/*
 * Holds the probe for the matching engines and supplies the behaviour they share. A probe is
 * copied into an aligned, zero-padded buffer that match implementations read later, so it must be
 * set before match and stays until it is replaced or released. verify wraps the whole sequence for
 * a single pair: copy the gallery, set the probe, match, release.
 */
#include "framework/StageMatchEngine_Base.h"

#include "FrameworkError.h"
#include "framework/TemplateBlock_Common.h"

#include <climits>
#include <cstring>
#include <sstream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

std::string allocationFailure(const char* whatA, wtidy::Algorithm algorithmA, unsigned paddedA) {
  std::ostringstream text;
  text << "Could not allocate aligned memory for " << whatA << " \n"
       << "algorithm == " << wtidy::Types::algorithm2Text(algorithmA) << "\n"
       << "aligned data size == " << paddedA << "\n";
  return text.str();
}
}  // namespace

namespace wtidy {

StageMatchEngine_Base::StageMatchEngine_Base() = default;

StageMatchEngine_Base::~StageMatchEngine_Base() = default;

StageMatchEngine_Base::AlignedBytes StageMatchEngine_Base::alignedCopy(const unsigned char* dataA, unsigned sizeA) {
  // Sizes this close to the limit would wrap round when padded to a multiple of 16.
  if (sizeA > UINT_MAX - 15u) return nullptr;
  // An empty template still gets one zeroed block, so null means failure and not emptiness.
  // aligned_alloc needs a size that is a multiple of the alignment.
  const unsigned padded = sizeA == 0 ? 16u : paddedSize(sizeA);
  AlignedBytes buffer(static_cast<unsigned char*>(std::aligned_alloc(16, padded)));
  if (!buffer) return nullptr;
  std::memset(buffer.get(), 0, padded);
  if (sizeA != 0) std::memcpy(buffer.get(), dataA, sizeA);
  return buffer;
}

void StageMatchEngine_Base::setAlgorithm(Algorithm algorithmA) { algorithmM = algorithmA; }

void StageMatchEngine_Base::setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) {
  if (dataA == nullptr && sizeA != 0) {
    kqxcp::throwError("Probe template pointer is null for a size of " + std::to_string(sizeA), revisionC);
  }
  // The copy is made before the members change, so a failed allocation leaves the previous probe
  // in place.
  AlignedBytes copy = alignedCopy(dataA, sizeA);
  if (!copy) {
    kqxcp::throwError(allocationFailure("probe", algorithmM, paddedSize(sizeA)), revisionC);
  }
  probeDataM = std::move(copy);
  // The padded size is recorded, so engines may read whole 16-byte blocks up to it.
  probeDataSizeM = paddedSize(sizeA);
}

void StageMatchEngine_Base::releaseProbe() {
  probeDataM.reset();
  probeDataSizeM = 0;
  setProbeSet(false);
}

std::string StageMatchEngine_Base::templateInfo(const unsigned char*, unsigned, bool) { return {}; }

const unsigned char* StageMatchEngine_Base::extractRawData(const TemplateBlockImp* blockA, unsigned& sizeA,
                                                           bool probeA) {
  const auto* common = dynamic_cast<const TemplateBlock_Common*>(blockA);
  if (common == nullptr) {
    sizeA = 0;
    const std::string incoming = blockA == nullptr ? "none" : Types::algorithm2Text(blockA->algorithm());
    kqxcp::throwError("Bad dynamic cast could not extract template data Incoming Template is : (" + incoming + "))",
                      revisionC);
  }
  if (probeA) {
    sizeA = common->probeSize();
    return common->probeDataPtr();
  }
  sizeA = common->gallerySize();
  return common->galleryDataPtr();
}

void StageMatchEngine_Base::setParameter(int keyA, int valueA) { parametersM[keyA] = valueA; }

// An unset key gives -1, which cannot be told from a stored -1.
int StageMatchEngine_Base::getParameter(int keyA) const {
  const auto found = parametersM.find(keyA);
  return found == parametersM.end() ? -1 : found->second;
}

// The prepared gallery is ignored here; the raw bytes are matched instead.
float StageMatchEngine_Base::matchWithPrepared(const unsigned char* galleryA, unsigned sizeA,
                                              const wtfpt::PreparedRqMGallery*) {
  return match(galleryA, sizeA);
}

float StageMatchEngine_Base::verify(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                                    unsigned gallerySizeA) {
  if (galleryA == nullptr && gallerySizeA != 0) {
    kqxcp::throwError("Gallery template pointer is null for a size of " + std::to_string(gallerySizeA), revisionC);
  }
  // Copied before the probe is set, so a gallery that cannot be copied leaves the engine's current
  // probe alone. On success, verify replaces that probe and then releases it.
  const AlignedBytes gallery = alignedCopy(galleryA, gallerySizeA);
  if (!gallery) {
    kqxcp::throwError(allocationFailure("gallery template", algorithmM, paddedSize(gallerySizeA)), revisionC);
  }
  setProbeForIdentification(probeA, probeSizeA);
  float score = invalidScore();
  try {
    // match gets the unpadded size, although the buffer behind it reaches the padded one.
    score = match(gallery.get(), gallerySizeA);
  } catch (...) {
    releaseProbe();
    throw;
  }
  releaseProbe();
  return score;
}

KQuint16 StageMatchEngine_Base::minutiaCount(const unsigned char*, unsigned, bool) { return 0; }

}  // namespace wtidy
