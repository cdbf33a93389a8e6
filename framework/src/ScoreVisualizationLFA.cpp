/*
 * Draws how well two records match: an LFA engine turns their stored templates into blocks, which
 * are then rendered as an image. VisualizeScores checks the records and calls ExtractFeatures,
 * which decodes gallery and probe and fills the block list that RenderScoreImage takes.
 */
#include "framework/ScoreVisualization.h"

#include "FrameworkError.h"
#include "framework/TemplateBlockImp.h"

#include "CvaImage/ByteImage.h"
#include "recognition/LFAEngine.h"
#include "rd/BVector.h"

#include <memory>

namespace ScoreVis {
namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}  // namespace

// The same algorithm sets up the engine and later selects the template block, so both must stay in
// step.
ScoreVisualizationLFA::ScoreVisualizationLFA(wtidy::Algorithm algorithmA, int scaleA)
    : ScoreVisualization(scaleA), algorithmM(algorithmA), enginePtrM(new kqegm::LFAEngine(algorithmA)) {}

ScoreVisualizationLFA::~ScoreVisualizationLFA() {
  // The object owns the engine that its constructor created.
  delete enginePtrM;
  enginePtrM = nullptr;
}

void ScoreVisualizationLFA::ExtractFeatures(const wtidy::IdRecordImp* galleryA, const wtidy::IdRecordImp* probeA,
                                            std::vector<kqegm::ApiBlock>& blocksA) const {
  const wtidy::TemplateBlockImp* g = FindTemplateBlock(galleryA, algorithmM);
  if (g == nullptr) kqxcp::throwCodedError("LFA gallery template data not found.", revisionC, -1);
  // Both reads below share these two buffers. They are declared before the template holders and so
  // are destroyed after them.
  RD::BVector<float> a, b;
  // The holder frees the template through the engine's own deleter, also when a missing probe
  // block throws further down.
  const std::unique_ptr<RD::CFeatureSet, void (*)(RD::CFeatureSet*)> gallery(
      enginePtrM->readGalleryFromBlob(g->galleryDataPtr(), g->gallerySize(), algorithmM, a, b),
      kqegm::LFAEngine::deleteClass);
  const wtidy::TemplateBlockImp* p = FindTemplateBlock(probeA, algorithmM);
  if (p == nullptr) kqxcp::throwCodedError("LFA probe template data not found.", revisionC, -1);
  const std::unique_ptr<RD::CProbeImage, void (*)(RD::CProbeImage*)> probe(
      enginePtrM->readProbeFromBlob(p->probeDataPtr(), p->probeSize(), algorithmM, a, b),
      kqegm::LFAEngine::deleteClass);
  enginePtrM->ScoreVisualizationGetLFAblocks(gallery.get(), probe.get(), blocksA);
}

wtimg::ByteImage* ScoreVisualizationLFA::VisualizeScores(const wtidy::IdRecordImp* probeA,
                                                         const wtidy::IdRecordImp* galleryA) {
  if (probeA == nullptr || galleryA == nullptr)
    kqxcp::throwCodedError("Probe or Gallery pointer is NULL", revisionC, -1);
  std::vector<kqegm::ApiBlock> blocks;
  ExtractFeatures(galleryA, probeA, blocks);
  return RenderScoreImage(blocks, {38.5f, 0.1781f, 47.0f, 8.5f, 0.35f, 0.0f});
}

}  // namespace ScoreVis
