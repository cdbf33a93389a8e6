#include "recognition/LFAEngine.h"

#include "EGM/EngineInput.h"
#include "EGM/LfaEngineParts.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/ProbeImage.h"

#include <filesystem>
#include <iterator>
#include <sstream>

namespace kqegm {
namespace {

constexpr int maxCohortC = 300;

void setUp(RD::CFeatureDescription& d, const lfa::DescriptionSetup& s) {
  switch (s.kind) {
    case lfa::DescriptionSetup::lfaKind: d.initLfa(s.bits, s.twoBit, s.blurNorm); break;
    case lfa::DescriptionSetup::lowResKind: d.initLfaLowRes(); break;
    case lfa::DescriptionSetup::parametricKind:
      d.initLfaParametric(s.bits, s.twoBit, s.coarsePatches, s.scales, s.margin, s.scaleStep, s.blurNorm);
      break;
  }
}

RD::BFaceLocation faceOf(const std::vector<int>& eyesA) {
  RD::BFaceLocation face;
  face.left = RD::BPoint(eyesA[0], eyesA[1]);
  face.right = RD::BPoint(eyesA[2], eyesA[3]);
  return face;
}

std::vector<float> plain(const RD::BVector<float>& v) { return std::vector<float>(v.data(), v.data() + v.size()); }

}  // namespace

LFAEngine::LFAEngine(KQint32 algorithmA) { init(algorithmA, FrameworkEngineConfig()); }

LFAEngine::LFAEngine(KQint32 algorithmA, const EngineConfig& configA) { init(algorithmA, configA); }

LFAEngine::~LFAEngine() = default;

void LFAEngine::init(KQint32 algorithmA, const EngineConfig& configA) {
  const lfa::Settings s = lfa::settings(algorithmA, configA);
  descriptionM = std::make_unique<RD::CFeatureDescription>();
  setUp(*descriptionM, s.description);
  if (s.basisDescription) {
    basisDescriptionM = std::make_unique<RD::CFeatureDescription>();
    setUp(*basisDescriptionM, *s.basisDescription);
  }
  if (s.secondBlockWeight) RD::secondBlockWeight() = *s.secondBlockWeight;
  if (basisDescriptionM) {
    // The sets share the file's bytes (a missing file fails in the reader).
    std::error_code noSize;
    const auto size = std::filesystem::file_size(s.basisFile, noSize);
    int64_t left = noSize ? 0 : static_cast<int64_t>(size);
    lfa::readBasisFile(s.basisFile, [this, &left](std::istream& in) {
      basisSetsM.emplace_back(in, left, basisDescriptionM.get(), false);
    });
  }
  canonicalM = s.canonical;
  algorithmM = algorithmA;
}

void LFAEngine::cohort(const RD::BImage<unsigned char>& imageA, const std::vector<int>& eyesA,
                       RD::BVector<float>& meanA, RD::BVector<float>& deviationA) const {
  RD::CProbeImage probe(imageA, faceOf(eyesA), basisDescriptionM.get(), true);
  RD::cohortStatistics(basisSetsM, probe, meanA, deviationA, maxCohortC);
}

void LFAEngine::createTemplates(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints* pointsA,
                                unsigned char*& probeBlobA, unsigned& probeSizeA, unsigned char*& galleryBlobA,
                                unsigned& gallerySizeA, bool makeGalleryA, bool makeProbeA) const {
  static const char* const functionC = "kqegm::LFAEngine::createTemplates";
  const EnginePixels pixels = greyPixels(imageA, "LFA", functionC);
  probeBlobA = galleryBlobA = nullptr;
  probeSizeA = gallerySizeA = 0;
  if (!makeGalleryA && !makeProbeA) return;
  const RD::BImage<unsigned char> grey(pixels.bytes.data(), static_cast<int>(pixels.width),
                                      static_cast<int>(pixels.height));
  const std::vector<int> eyes = eyePositions(pointsA, functionC);
  const bool ilm = algorithmM == lfa::lfaIlmSbC;
  std::unique_ptr<unsigned char[]> gallery;
  if (makeGalleryA) {
    const RD::CFeatureSet set(grey, faceOf(eyes), descriptionM.get(), false, canonicalM);
    RD::BVector<float> mean, deviation;
    if (ilm) cohort(grey, eyes, mean, deviation);
    unsigned char* blob = nullptr;
    writeToBlob(&set, blob, gallerySizeA, mean, deviation);
    gallery.reset(blob);
  }
  if (makeProbeA) {
    const RD::CProbeImage probe(grey, faceOf(eyes), descriptionM.get(), canonicalM);
    RD::BVector<float> mean, deviation;
    if (ilm) cohort(grey, eyes, mean, deviation);
    writeToBlob(&probe, probeBlobA, probeSizeA, mean, deviation);
  }
  galleryBlobA = gallery.release();
}

void LFAEngine::writeToBlob(const RD::CFeatureSet* setA, unsigned char*& blobA, unsigned& sizeA,
                            const RD::BVector<float>& aA, const RD::BVector<float>& bA) const {
  lfa::writeBlob([setA](std::ostream& out) { setA->write(out); }, algorithmM, plain(aA), plain(bA), blobA, sizeA);
}

void LFAEngine::writeToBlob(const RD::CProbeImage* probeA, unsigned char*& blobA, unsigned& sizeA,
                            const RD::BVector<float>& aA, const RD::BVector<float>& bA) const {
  lfa::writeBlob([probeA](std::ostream& out) { probeA->write(out); }, algorithmM, plain(aA), plain(bA), blobA, sizeA);
}

namespace {

template <class Template>
void writeStream(const LFAEngine& engine, const Template* templateA, std::ostream& outA, const RD::BVector<float>& aA,
                 const RD::BVector<float>& bA) {
  unsigned char* blob = nullptr;
  unsigned size = 0;
  engine.writeToBlob(templateA, blob, size, aA, bA);
  const std::unique_ptr<unsigned char[]> owned(blob);
  outA.write(reinterpret_cast<const char*>(blob), size);
}

// A blob read under the process-wide read lock; the template reader is
// given the blob's length as its bound.
template <class ReadTemplate>
void readBytes(const unsigned char* blobA, unsigned lengthA, KQint32 engineAlgorithmA, KQint32 givenAlgorithmA,
               RD::BVector<float>& aA, RD::BVector<float>& bA, ReadTemplate readTemplateA) {
  std::vector<float> a = plain(aA), b = plain(bA);
  lfa::readBlob(blobA, lengthA, engineAlgorithmA, givenAlgorithmA,
                [&](std::istream& in) {
                  int64_t left = lengthA;
                  readTemplateA(in, left);
                },
                a, b);
  aA = RD::BVector<float>(a);
  bA = RD::BVector<float>(b);
}

// The rest of the stream as a blob.
template <class ReadTemplate>
void readFramed(std::istream& inA, KQint32 engineAlgorithmA, KQint32 givenAlgorithmA, RD::BVector<float>& aA,
                RD::BVector<float>& bA, ReadTemplate readTemplateA) {
  // Whole buffers from the stream's buffer: the bytes an istreambuf_iterator
  // gives, without a call per byte, and the stream's state left as it is.
  std::string blob;
  char buffer[4096];
  for (std::streamsize got; (got = inA.rdbuf()->sgetn(buffer, sizeof buffer)) > 0;) blob.append(buffer, size_t(got));
  readBytes(reinterpret_cast<const unsigned char*>(blob.data()), static_cast<unsigned>(blob.size()), engineAlgorithmA,
            givenAlgorithmA, aA, bA, readTemplateA);
}

}  // namespace

void LFAEngine::write(const RD::CFeatureSet* setA, std::ostream& outA, const RD::BVector<float>& aA,
                      const RD::BVector<float>& bA) const {
  writeStream(*this, setA, outA, aA, bA);
}

void LFAEngine::write(const RD::CProbeImage* probeA, std::ostream& outA, const RD::BVector<float>& aA,
                      const RD::BVector<float>& bA) const {
  writeStream(*this, probeA, outA, aA, bA);
}

void LFAEngine::read(RD::CFeatureSet* setA, std::istream& inA, KQint32 algorithmA, RD::BVector<float>& aA,
                     RD::BVector<float>& bA) const {
  readFramed(inA, algorithmM, algorithmA, aA, bA,
             [&](std::istream& in, int64_t& left) { setA->read(in, left, descriptionM.get(), false); });
}

void LFAEngine::read(RD::CProbeImage* probeA, std::istream& inA, KQint32 algorithmA, RD::BVector<float>& aA,
                     RD::BVector<float>& bA) const {
  readFramed(inA, algorithmM, algorithmA, aA, bA,
             [&](std::istream& in, int64_t& left) { probeA->read(in, left, descriptionM.get()); });
}

RD::CFeatureSet* LFAEngine::readGalleryFromBlob(const unsigned char* blobA, unsigned lengthA, KQint32 algorithmA,
                                                RD::BVector<float>& aA, RD::BVector<float>& bA) const {
  auto set = std::make_unique<RD::CFeatureSet>();
  readBytes(blobA, lengthA, algorithmM, algorithmA, aA, bA,
            [&](std::istream& in, int64_t& left) { set->read(in, left, descriptionM.get(), false); });
  return set.release();
}

RD::CProbeImage* LFAEngine::readProbeFromBlob(const unsigned char* blobA, unsigned lengthA, KQint32 algorithmA,
                                              RD::BVector<float>& aA, RD::BVector<float>& bA) const {
  auto probe = std::make_unique<RD::CProbeImage>();
  readBytes(blobA, lengthA, algorithmM, algorithmA, aA, bA,
            [&](std::istream& in, int64_t& left) { probe->read(in, left, descriptionM.get()); });
  return probe.release();
}

float LFAEngine::verify(RD::CFeatureSet* setA, RD::CProbeImage* probeA) const { return probeA->compare(*setA); }

void LFAEngine::getPatchScores(RD::CFeatureSet* setA, RD::CProbeImage* probeA, std::vector<float>& scoresA) const {
  probeA->compare(*setA, scoresA);
}

void LFAEngine::ScoreVisualizationGetLFAblocks(RD::CFeatureSet* setA, RD::CProbeImage* probeA,
                                               std::vector<ApiBlock>& blocksA) const {
  blocksA.clear();
  std::vector<float> scores;
  probeA->compare(*setA, scores);
  std::vector<lfa::PatchPlacement> placements;
  for (const RD::CPatchDescription& p : descriptionM->patches)
    placements.push_back({static_cast<float>(p.offsetX), static_cast<float>(p.offsetY), static_cast<float>(p.width),
                          static_cast<float>(p.height), static_cast<float>(p.eyeDistanceLimit)});
  lfa::scoreBlocks(placements, scores, blocksA);
}

RD::CFeatureSet* LFAEngine::copy(const RD::CFeatureSet* setA) const { return new RD::CFeatureSet(*setA); }

RD::CProbeImage* LFAEngine::copy(const RD::CProbeImage* probeA) const { return new RD::CProbeImage(*probeA); }

void LFAEngine::deleteClass(RD::CFeatureSet* setA) { delete setA; }

void LFAEngine::deleteClass(RD::CProbeImage* probeA) { delete probeA; }

}  // namespace kqegm
