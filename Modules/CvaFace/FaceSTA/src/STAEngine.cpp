/*
 * Turns face images into STA template blobs, reads blobs back into templates, and compares a
 * gallery template with a probe. All of it works from the one configuration list in configsM,
 * whose order ties grid i of a template to configuration i. Blobs and templates are handed out as
 * raw pointers that the caller then owns.
 */
#include "sta/STAEngine.h"

#include "EGM/EngineInput.h"
#include "core/Throw.h"
#include "sta/STAMatcher.h"
#include "sta/STATemplates.h"

#include <memory>
#include <source_location>
#include <string>

namespace kqegm {
namespace {

// Named as callers and logs know it: the engine's source is EGM/src/STAEngine.
constexpr const char* staSourceC = "EGM/src/STAEngine";

[[noreturn]] void failSta(const std::string& messageA, std::source_location whereA = std::source_location::current()) {
  kqxcp::throwError(messageA, nullptr, {.source = staSourceC}, whereA);
}

// The outputs are set only after write has succeeded; if it throws, the buffer is freed and they
// keep their values. The caller frees the blob with delete[].
template <class Template>
void toBlob(const Template& templateA, unsigned char*& blobA, unsigned& sizeA) {
  const std::size_t size = templateA.size();
  std::unique_ptr<unsigned char[]> blob(new unsigned char[size]);
  templateA.write(blob.get());
  sizeA = static_cast<unsigned>(size);
  blobA = blob.release();
}

// The templates' readers throw plain texts; here they name the engine's call.
template <class Template>
Template* fromBlob(const unsigned char* blobA, unsigned lengthA, const RD::STAConfigList& configsA,
                   std::source_location whereA = std::source_location::current()) {
  // whereA defaults at the call of fromBlob, so errors point to the public reader instead of this
  // helper.
  if (blobA == nullptr) failSta("no STA template blob given", whereA);
  auto made = std::make_unique<Template>();
  try {
    // Only plain texts are translated; other exceptions pass through, and made frees the half-read
    // template either way.
    made->read(blobA, lengthA, configsA);
  } catch (const char* text) {
    failSta("STA template blob of " + std::to_string(lengthA) + " bytes not read: " + text, whereA);
  }
  return made.release();
}

}  // namespace

void STAEngine::createTemplates(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints* pointsA,
                                unsigned char*& probeBlobA, unsigned& probeSizeA, unsigned char*& galleryBlobA,
                                unsigned& gallerySizeA, bool makeGalleryA, bool makeProbeA) const {
  static const char* const functionC = "kqegm::STAEngine::createTemplates";
  // Runs before the outputs are cleared, so if it throws they are left as the caller passed them.
  const EnginePixels pixels = colourBlockPixels(imageA, "STA", functionC);
  probeBlobA = galleryBlobA = nullptr;
  probeSizeA = gallerySizeA = 0;
  // With nothing to make, the eye points are not looked at.
  if (!makeGalleryA && !makeProbeA) return;
  const std::vector<int> eyes = eyePositions(pointsA, functionC);
  const RD::STAEyePair eyePair{RD::BPoint(eyes[0], eyes[1]), RD::BPoint(eyes[2], eyes[3])};
  const auto colour = RD::BImage<RD::BColorPixel>::fromColorBytes(pixels.bytes.data(), static_cast<int>(pixels.width),
                                                                   static_cast<int>(pixels.height));
  // The gallery blob stays owned here until the probe is done: if the probe throws, it is freed
  // and the outputs remain null and 0.
  std::unique_ptr<unsigned char[]> gallery;
  unsigned gallerySize = 0;
  if (makeGalleryA) {
    unsigned char* blob = nullptr;
    toBlob(RD::STAGalleryTemplate(colour, eyePair, configsM), blob, gallerySize);
    gallery.reset(blob);
  }
  if (makeProbeA) toBlob(RD::STAProbeTemplate(colour, eyePair, configsM), probeBlobA, probeSizeA);
  gallerySizeA = gallerySize;
  galleryBlobA = gallery.release();
}

void STAEngine::writeToBlob(const RD::STAProbeTemplate* probeA, unsigned char*& blobA, unsigned& sizeA) const {
  if (probeA == nullptr) failSta("no STA probe template given");
  toBlob(*probeA, blobA, sizeA);
}

void STAEngine::writeToBlob(const RD::STAGalleryTemplate* galleryA, unsigned char*& blobA, unsigned& sizeA) const {
  if (galleryA == nullptr) failSta("no STA gallery template given");
  toBlob(*galleryA, blobA, sizeA);
}

RD::STAGalleryTemplate* STAEngine::readGalleryFromBlob(const unsigned char* blobA, unsigned lengthA) const {
  return fromBlob<RD::STAGalleryTemplate>(blobA, lengthA, configsM);
}

RD::STAProbeTemplate* STAEngine::readProbeFromBlob(const unsigned char* blobA, unsigned lengthA) const {
  return fromBlob<RD::STAProbeTemplate>(blobA, lengthA, configsM);
}

// Null templates throw plain texts here, not failSta's error, so a caller has to catch const char*
// as well.
float STAEngine::verify(RD::STAGalleryTemplate* galleryA, RD::STAProbeTemplate* probeA) const {
  if (probeA == nullptr) throw "No factory here\n";
  if (galleryA == nullptr) throw "Wrong size there\n";
  return probeA->compare(*galleryA);
}

void STAEngine::ScoreVisualizationGetSTAblocks(RD::STAGalleryTemplate* galleryA, RD::STAProbeTemplate* probeA,
                                               std::vector<ApiBlock>& blocksA) const {
  if (galleryA == nullptr || probeA == nullptr) failSta("Incompatible template type for STA.");
  // The loop below indexes configurations and probe grids by gallery grid, so both must have at
  // least as many; extra probe grids are ignored.
  if (galleryA->gridCount() > configsM.nConfigs() || galleryA->gridCount() > probeA->gridCount())
    failSta("STA templates of " + std::to_string(galleryA->gridCount()) + " and " +
                std::to_string(probeA->gridCount()) + " grids for " + std::to_string(configsM.nConfigs()) +
                " configurations");
  blocksA.clear();
  for (int i = 0; i < galleryA->gridCount(); ++i) {
    const RD::STAConfig& config = configsM.config(i);
    RD::STAMatchGrid grid(1, 1);
    // Threshold 0 turns off matchGrid's early exit, so the links combine all probe scales. The
    // labels and sizes left in grid come from its last pass, at the widest tolerance.
    config.matcher->matchGrid(galleryA->grids[size_t(i)], probeA->grids[size_t(i)], config, &grid, 0);
    const float d = float(config.eyeDistance);
    const int halfWidth = config.width / 2;
    for (int row = 0; row < grid.cells.rows(); ++row)
      for (int col = 0; col < grid.cells.cols(); ++col) {
        const RD::STAMatchCell& c = grid.cells.at(col, row);
        // A label is the index of its region's first cell, and only that cell holds the region's
        // size.
        const int root = grid.links.at(col, row).label;
        const int count = root >= 0 && root < grid.links.size() ? grid.links[root].size : 0;
        // Position (0, 0) marks an excluded block or one whose best error tied in three or more
        // search windows. Regions of one or two cells add nothing to the score either.
        if ((c.foundX == 0 && c.foundY == 0) || count <= 2) continue;
        // Positions are relative to the middle column and the eye line, in eye distances: with
        // width 324 and eye distance 128, refX 226 gives (226 - 162) / 128 = 0.5. Every block
        // carries its whole region's contribution, so each block of a 5-cell region gets 3.
        blocksA.push_back({float(c.refX - halfWidth) / d, float(c.refY - config.eyeY) / d, float(c.blockWidth) / d,
                           float(c.blockHeight) / d, float(count - 2)});
      }
  }
}

// For templates from the readers above; null is allowed, as delete ignores it.
void STAEngine::deleteClass(RD::STAGalleryTemplate* galleryA) { delete galleryA; }
void STAEngine::deleteClass(RD::STAProbeTemplate* probeA) { delete probeA; }

}  // namespace kqegm
