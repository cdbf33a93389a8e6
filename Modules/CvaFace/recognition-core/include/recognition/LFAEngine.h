// The LFA face template engine of the algorithms lfa (7), lfaLowRes (8) and
// lfaIlmSb (9): gallery feature sets and probe images from a face image and
// its eyes, their blobs, reading them back (serialised process-wide),
// comparison, per-patch scores and visualisation blocks. After construction
// the engine is read-only: several threads may create templates and compare
// their own probes with it at once. Templates it returns belong to the
// caller and must not outlive the engine.
#pragma once

#include "EGM/ApiBlock.h"
#include "core/KQtypes.h"
#include "rd/BImage.h"
#include "rd/BVector.h"

#include <iosfwd>
#include <memory>
#include <vector>

namespace wtimg {
class FacialFeaturePoints;
class Image;
}  // namespace wtimg

namespace RD {
class CFeatureDescription;
class CFeatureSet;
class CProbeImage;
}  // namespace RD

namespace kqegm {

class EngineConfig;

class LFAEngine {
 public:
  // Reads its settings from the framework configuration.
  explicit LFAEngine(KQint32 algorithmA);
  LFAEngine(KQint32 algorithmA, const EngineConfig& configA);
  LFAEngine(const LFAEngine&) = delete;
  LFAEngine& operator=(const LFAEngine&) = delete;
  ~LFAEngine();

  KQint32 algorithm() const { return algorithmM; }

  // Blobs are new[] arrays the caller frees with delete[]; a blob not asked
  // for is null with size 0.
  void createTemplates(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints* pointsA,
                       unsigned char*& probeBlobA, unsigned& probeSizeA, unsigned char*& galleryBlobA,
                       unsigned& gallerySizeA, bool makeGalleryA, bool makeProbeA) const;
  void writeToBlob(const RD::CFeatureSet* setA, unsigned char*& blobA, unsigned& sizeA,
                   const RD::BVector<float>& aA, const RD::BVector<float>& bA) const;
  void writeToBlob(const RD::CProbeImage* probeA, unsigned char*& blobA, unsigned& sizeA,
                   const RD::BVector<float>& aA, const RD::BVector<float>& bA) const;
  // The blob's bytes on a stream; reading takes the rest of the stream as the blob.
  void write(const RD::CFeatureSet* setA, std::ostream& outA, const RD::BVector<float>& aA,
             const RD::BVector<float>& bA) const;
  void write(const RD::CProbeImage* probeA, std::ostream& outA, const RD::BVector<float>& aA,
             const RD::BVector<float>& bA) const;
  void read(RD::CFeatureSet* setA, std::istream& inA, KQint32 algorithmA, RD::BVector<float>& aA,
            RD::BVector<float>& bA) const;
  void read(RD::CProbeImage* probeA, std::istream& inA, KQint32 algorithmA, RD::BVector<float>& aA,
            RD::BVector<float>& bA) const;
  RD::CFeatureSet* readGalleryFromBlob(const unsigned char* blobA, unsigned lengthA, KQint32 algorithmA,
                                       RD::BVector<float>& aA, RD::BVector<float>& bA) const;
  RD::CProbeImage* readProbeFromBlob(const unsigned char* blobA, unsigned lengthA, KQint32 algorithmA,
                                     RD::BVector<float>& aA, RD::BVector<float>& bA) const;

  float verify(RD::CFeatureSet* setA, RD::CProbeImage* probeA) const;
  void getPatchScores(RD::CFeatureSet* setA, RD::CProbeImage* probeA, std::vector<float>& scoresA) const;
  void ScoreVisualizationGetLFAblocks(RD::CFeatureSet* setA, RD::CProbeImage* probeA,
                                      std::vector<ApiBlock>& blocksA) const;
  RD::CFeatureSet* copy(const RD::CFeatureSet* setA) const;
  RD::CProbeImage* copy(const RD::CProbeImage* probeA) const;
  static void deleteClass(RD::CFeatureSet* setA);
  static void deleteClass(RD::CProbeImage* probeA);

  const RD::CFeatureDescription& description() const { return *descriptionM; }

 private:
  void init(KQint32 algorithmA, const EngineConfig& configA);
  void cohort(const RD::BImage<unsigned char>& imageA, const std::vector<int>& eyesA, RD::BVector<float>& meanA,
              RD::BVector<float>& deviationA) const;

  std::unique_ptr<RD::CFeatureDescription> descriptionM;
  std::unique_ptr<RD::CFeatureDescription> basisDescriptionM;
  std::vector<RD::CFeatureSet> basisSetsM;
  bool canonicalM = false;
  KQint32 algorithmM = 0;
};

}  // namespace kqegm
