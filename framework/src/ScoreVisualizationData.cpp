#include "framework/ScoreVisualization.h"

#include "CvaImage/ByteImage.h"

#include <memory>

namespace wtcva {

void createScoreVisualizationData(const wtidy::IdRecordImp* probeA, const wtidy::IdRecordImp* galleryA,
                                  const wtidy::Algorithm* algorithmsA, int countA,
                                  const wtimg::LandmarkList* landmarksA, int scaleA,
                                  std::vector<wtimg::Image*>& imagesA) {
  for (int i = 0; i < countA; ++i) {
    wtimg::ByteImage* image = nullptr;
    switch (algorithmsA[i]) {
      case wtidy::hgm:
      case wtidy::hgmFloat:
      case wtidy::hgmByte:
        image = ScoreVis::ScoreVisualizationHGM(scaleA).VisualizeScores(probeA, galleryA, landmarksA);
        break;
      case wtidy::sta:
        image = ScoreVis::ScoreVisualizationSTA(scaleA).VisualizeScores(probeA, galleryA);
        break;
      case wtidy::lfa:
      case wtidy::lfaIlmSb:
        image = ScoreVis::ScoreVisualizationLFA(algorithmsA[i], scaleA).VisualizeScores(probeA, galleryA);
        break;
      case wtidy::hgmPyrByte:
      case wtidy::hgmPyrBit:
        image = ScoreVis::ScoreVisualizationHGMPyr(scaleA).VisualizeScores(probeA, galleryA, landmarksA);
        break;
      default:
        continue;
    }
    std::unique_ptr<wtimg::Image> owned(image);
    imagesA.push_back(owned.get());
    owned.release();
  }
}

}  // namespace wtcva
