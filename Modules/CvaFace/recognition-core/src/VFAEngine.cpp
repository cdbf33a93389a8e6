#include "recognition/VFAEngine.h"

#include "EGM/EngineInput.h"
#include "EGM/VfaEngineParts.h"
#include "core/Throw.h"
#include "rd/BCanonicalFace.h"
#include "rd/BImage.h"
#include "recognition/VfaDescription.h"

#include <cstring>
#include <source_location>
#include <vector>

namespace kqegm {
namespace {

// The quantisation of every part.
constexpr float quantisationC = 0.16f;
// The HGM-VFA reader's set-up: 169 nodes of 12 x 4 coefficients, the second
// (rearranged) half of the feature vector.
constexpr bool hgmVariantC = false;
constexpr int hgmParamAC = 12, hgmParamBC = 4, hgmNodesC = 169;
constexpr bool hgmRearrangedC = true;

// Named as callers and logs know it: the engine's source is EGM/src/VFAEngine.
constexpr const char* vfaSourceC = "EGM/src/VFAEngine";

std::vector<signed char> plain(const RD::BVector<signed char>* vA,
                               std::source_location whereA = std::source_location::current()) {
  if (vA == nullptr) kqxcp::throwError("no VFA template given", nullptr, {.source = vfaSourceC}, whereA);
  return std::vector<signed char>(vA->data(), vA->data() + vA->length());
}

}  // namespace

VFAEngine::VFAEngine(KQint32 algorithmA) : VFAEngine(algorithmA, FrameworkEngineConfig()) {}

VFAEngine::VFAEngine(KQint32 algorithmA, const EngineConfig& configA)
    : settingsM(std::make_unique<vfa::Settings>(vfa::settings(algorithmA, configA))),
      modelM(std::make_unique<RD::CVfaDescription>()) {
  const vfa::Settings& s = *settingsM;
  std::string error;
  if (s.mode != vfa::Mode::hgmOnly) error = modelM->readLfaVfaData(s.lfaSubspaceFile, s.lfaBasisFile, s.lfaBlocks());
  if (error.empty() && s.mode != vfa::Mode::lfaOnly)
    error = modelM->readHgmVfaData(s.hgmSubspaceFile, s.hgmBasisFile, hgmVariantC, hgmParamAC, hgmParamBC, hgmNodesC,
                                   hgmRearrangedC);
  // Named as callers and logs know it: the set-up is the engine's init.
  if (!error.empty())
    kqxcp::throwError("VFA data not available: " + error, nullptr,
                      {.function = "kqegm::VFAEngine::init", .source = vfaSourceC});
}

VFAEngine::~VFAEngine() = default;

KQint32 VFAEngine::algorithm() const { return settingsM->algorithm; }

void VFAEngine::createTemplate(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints* pointsA,
                               const unsigned char* hgmFeaturesA, unsigned hgmLengthA, unsigned char*& blobA,
                               unsigned& blobSizeA) const {
  static const char* const functionC = "kqegm::VFAEngine::createTemplate";
  blobA = nullptr;
  blobSizeA = 0;
  const EnginePixels pixels = greyPixels(imageA, "VFA", functionC);
  const vfa::Mode mode = settingsM->mode;
  const std::vector<float> hgm = vfa::hgmFeatures(mode, hgmFeaturesA, hgmLengthA);
  RD::BVector<signed char> made;
  if (mode != vfa::Mode::hgmOnly) {
    const std::vector<int> eyes = eyePositions(pointsA, functionC);
    RD::BFaceLocation face;
    face.left = RD::BPoint(eyes[0], eyes[1]);
    face.right = RD::BPoint(eyes[2], eyes[3]);
    const RD::BImage<unsigned char> grey(pixels.bytes.data(), static_cast<int>(pixels.width),
                                        static_cast<int>(pixels.height));
    made = modelM->lfaPart(grey, face, settingsM->numberOfThreads, quantisationC);
  }
  if (mode != vfa::Mode::lfaOnly) made = made.append(modelM->hgmPart(RD::BVector<float>(hgm), quantisationC));
  auto blob = std::make_unique<unsigned char[]>(std::size_t(made.length()));
  if (made.length() > 0) std::memcpy(blob.get(), made.data(), std::size_t(made.length()));
  blobSizeA = unsigned(made.length());
  blobA = blob.release();
}

float VFAEngine::verify(const RD::BVector<signed char>* aA, const RD::BVector<signed char>* bA) const {
  return vfa::verify(plain(aA), plain(bA));
}

void VFAEngine::write(const RD::BVector<signed char>* templateA, std::ostream& outA) const {
  vfa::write(plain(templateA), outA);
}

void VFAEngine::read(RD::BVector<signed char>* templateA, std::istream& inA) const {
  if (templateA == nullptr) kqxcp::throwError("no VFA template given", nullptr, {.source = vfaSourceC});
  *templateA = RD::BVector<signed char>(vfa::read(inA));
}

void VFAEngine::deleteClass(RD::BVector<signed char>* templateA) { delete templateA; }

}  // namespace kqegm
