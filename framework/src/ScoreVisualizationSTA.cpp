/*
 * Draws how well two records match on their STA templates. ExtractFeatures decodes the gallery and
 * then the probe through the owned engine and collects blocks, and VisualizeScores hands those
 * blocks to RenderScoreImage with parameters set for this kind of score.
 */
#include "framework/ScoreVisualization.h"

#include "FrameworkError.h"
#include "framework/TemplateBlockImp.h"

#include "CvaImage/ByteImage.h"
#include "sta/STAEngine.h"

#include <memory>

namespace ScoreVis {
namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}  // namespace

ScoreVisualizationSTA::ScoreVisualizationSTA(int scaleA)
    : ScoreVisualization(scaleA), enginePtrM(new kqegm::STAEngine()) {}

ScoreVisualizationSTA::~ScoreVisualizationSTA() {
  // The engine comes from new in the constructor and belongs to this object.
  delete enginePtrM;
  enginePtrM = nullptr;
}

void ScoreVisualizationSTA::ExtractFeatures(const wtidy::IdRecordImp* galleryA, const wtidy::IdRecordImp* probeA,
                                            std::vector<kqegm::ApiBlock>& blocksA) const {
  const wtidy::TemplateBlockImp* g = FindTemplateBlock(galleryA, wtidy::sta);
  if (g == nullptr) kqxcp::throwCodedError("STA gallery template data not found.", revisionC, -1);
  // Templates read from a blob are released with the engine class's deleter, whichever way the
  // function is left, so a probe that is not found does not leak the gallery.
  const std::unique_ptr<RD::STAGalleryTemplate, void (*)(RD::STAGalleryTemplate*)> gallery(
      enginePtrM->readGalleryFromBlob(g->galleryDataPtr(), g->gallerySize()), kqegm::STAEngine::deleteClass);
  const wtidy::TemplateBlockImp* p = FindTemplateBlock(probeA, wtidy::sta);
  if (p == nullptr) kqxcp::throwCodedError("STA probe template data not found.", revisionC, -1);
  const std::unique_ptr<RD::STAProbeTemplate, void (*)(RD::STAProbeTemplate*)> probe(
      enginePtrM->readProbeFromBlob(p->probeDataPtr(), p->probeSize()), kqegm::STAEngine::deleteClass);
  // The engine gets plain pointers here; both templates stay owned by the holders until the
  // function returns.
  enginePtrM->ScoreVisualizationGetSTAblocks(gallery.get(), probe.get(), blocksA);
}

wtimg::ByteImage* ScoreVisualizationSTA::VisualizeScores(const wtidy::IdRecordImp* probeA,
                                                         const wtidy::IdRecordImp* galleryA) {
  // Checked first, because both records are searched for template blocks in ExtractFeatures.
  if (probeA == nullptr || galleryA == nullptr)
    kqxcp::throwCodedError("Probe or Gallery pointer is NULL", revisionC, -1);
  std::vector<kqegm::ApiBlock> blocks;
  ExtractFeatures(galleryA, probeA, blocks);
  return RenderScoreImage(blocks, {15.0f, 6.0f, 0.24f, 0.75f, 0.14f, 0.1f});
}

}  // namespace ScoreVis
