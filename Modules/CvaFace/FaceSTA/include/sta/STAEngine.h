// The STA face template engine (algorithm sta): gallery and probe templates
// of a face image and its eyes over the two default block-grid
// configurations, their blobs, reading them back and comparison. After
// construction the engine is read-only: several threads may create and
// compare templates with it at once. Templates it returns belong to the
// caller, refer to the engine's configurations and must not outlive it.
#pragma once

#include "EGM/ApiBlock.h"
#include "sta/STAConfig.h"

#include <vector>

namespace wtimg {
class FacialFeaturePoints;
class Image;
}  // namespace wtimg

namespace RD {
class STAGalleryTemplate;
class STAProbeTemplate;
}  // namespace RD

namespace kqegm {

class STAEngine {
 public:
  STAEngine() = default;
  STAEngine(const STAEngine&) = delete;
  STAEngine& operator=(const STAEngine&) = delete;

  const RD::STAConfigList& configs() const { return configsM; }

  // Blobs are new[] arrays the caller frees with delete[]; a blob not asked
  // for is null with size 0. Grey images are taken as three equal channels,
  // colour ones byte for byte; other kinds: "Cannot create STA template,
  // image type not supported.".
  void createTemplates(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints* pointsA,
                       unsigned char*& probeBlobA, unsigned& probeSizeA, unsigned char*& galleryBlobA,
                       unsigned& gallerySizeA, bool makeGalleryA, bool makeProbeA) const;
  void writeToBlob(const RD::STAProbeTemplate* probeA, unsigned char*& blobA, unsigned& sizeA) const;
  void writeToBlob(const RD::STAGalleryTemplate* galleryA, unsigned char*& blobA, unsigned& sizeA) const;
  // A blob shorter than this engine's layout is refused; bytes after the
  // layout (a matcher slot's padding) are not read.
  RD::STAGalleryTemplate* readGalleryFromBlob(const unsigned char* blobA, unsigned lengthA) const;
  RD::STAProbeTemplate* readProbeFromBlob(const unsigned char* blobA, unsigned lengthA) const;

  // The probe's comparison with the gallery; throws the templates' plain
  // texts ("No factory here\n", "Wrong factory size\n", "Wrong size there\n"),
  // the first for a null probe, the last for a null gallery.
  float verify(RD::STAGalleryTemplate* galleryA, RD::STAProbeTemplate* probeA) const;

  // Replaces blocksA with the matched cells of every grid whose group of
  // agreeing offsets holds more than 2 cells, in eye distances from the
  // eye-line centre; score = group size - 2. A null template: "Incompatible
  // template type for STA." (blocksA untouched).
  void ScoreVisualizationGetSTAblocks(RD::STAGalleryTemplate* galleryA, RD::STAProbeTemplate* probeA,
                                      std::vector<ApiBlock>& blocksA) const;

  static void deleteClass(RD::STAGalleryTemplate* galleryA);
  static void deleteClass(RD::STAProbeTemplate* probeA);

 private:
  RD::STAConfigList configsM;
};

}  // namespace kqegm
