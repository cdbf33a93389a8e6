/*
 * Matches RqF templates through the one process-wide adaptor the host registers. A matcher takes
 * the registered adaptor at construction and keeps a share of it, so one must be registered first,
 * and a later registration reaches only matchers made after it.
 */
#include "CvaFinger/RqFMatcher.h"
#include "Registry.h"

#include <stdexcept>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using RegisteredRqFAdaptor = wtfpt::detail::Registry<RqF_7::RqFAdaptor>;
}  // namespace

namespace RqF_7 {

RqFAdaptor::~RqFAdaptor() = default;

void registerRqFAdaptor(std::shared_ptr<RqFAdaptor> adaptorA) { RegisteredRqFAdaptor::set(std::move(adaptorA)); }

std::shared_ptr<RqFAdaptor> registeredRqFAdaptor() { return RegisteredRqFAdaptor::get(); }

CRqFMatcher::CRqFMatcher() : adaptorM(registeredRqFAdaptor()) {
  if (!adaptorM) throw std::runtime_error("No RqF template adaptor is registered");
}

CRqFMatcher::~CRqFMatcher() = default;

int CRqFMatcher::MatchTemplates(const unsigned char* probeA, unsigned probeSizeA, const unsigned char* galleryA,
                                unsigned gallerySizeA, int flavourA, float& scoreA, short angleA, short rangeA,
                                const void* regionA, const void* matcherDataA) {
  // The first check that fails decides the code: an unknown flavour with a null probe gives
  // rqfUnknownFlavor. A refusal leaves scoreA untouched and does not reach the adaptor.
  if (flavourA != rqfFlavorStraight && flavourA != rqfFlavorAllRotations) return rqfUnknownFlavor;
  if (probeA == nullptr || probeSizeA == 0) return rqfBadProbeKind;
  if (galleryA == nullptr || gallerySizeA == 0) return rqfBadGalleryKind;
  if (regionA != nullptr || matcherDataA != nullptr) return rqfBadRegion;
  return adaptorM->matchTemplates(probeA, probeSizeA, galleryA, gallerySizeA, flavourA, scoreA, angleA, rangeA,
                                  settingsM);
}

}  // namespace RqF_7
