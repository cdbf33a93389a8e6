/*
 * Converts iris template blocks between plain and reordered codes, and between the older and newer
 * code layouts. The block conversions copy the gallery and probe parts, rework the copies in place
 * through the static functions of IrisMatchEngine and wrap them in a new block that the caller
 * owns, so the source block is left unchanged. The blob functions skip the copying and rewrite the
 * caller's buffer.
 */
#include "framework/TemplateBlockIrisDecorator.h"

#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"

#include "iris/IrisMatchEngine.h"

#include <cstring>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// A missing part becomes an empty vector, which callers test before converting, so a block with
// only a gallery or only a probe passes through.
std::vector<unsigned char> copyOfPart(const unsigned char* dataA, unsigned sizeA) {
  if (dataA == nullptr || sizeA == 0) return {};
  return std::vector<unsigned char>(dataA, dataA + sizeA);
}

void debug(const char* textA) {
  if (kqutl::CorvanaInformation::debugLevelS > 4) kqntc::debug << textA << kqntc::notify;
}

// Iris codes are reordered half by half: a code of two halves (1024 bytes)
// has each of its 512-byte halves in the same order as a one-half code.
void reorderHalves(unsigned char* codeA, std::size_t sizeA, void (*reorderA)(unsigned char*, int)) {
  constexpr std::size_t halfC = 512;
  if (sizeA != 2 * halfC) {
    reorderA(codeA, static_cast<int>(sizeA));
    return;
  }
  // A 1024-byte code takes two calls, at offsets 0 and 512; other sizes went whole to the single
  // call above.
  reorderA(codeA, int(halfC));
  reorderA(codeA + halfC, int(halfC));
}

void reorderHalves(std::vector<unsigned char>& codeA, void (*reorderA)(unsigned char*, int)) {
  reorderHalves(codeA.data(), codeA.size(), reorderA);
}

wtidy::TemplateBlockImp* newIrisBlock(std::vector<unsigned char>& probeA, std::vector<unsigned char>& galleryA) {
  // Held by a unique_ptr until setData is done, so the block is not leaked if that throws.
  std::unique_ptr<wtidy::TemplateBlockImp> block(wtidy::TemplateBlockImp::createTemplateBlock(wtidy::cldIrisHalvekSdk));
  block->setData(probeA.data(), static_cast<unsigned>(probeA.size()), galleryA.data(),
                 static_cast<unsigned>(galleryA.size()), false);
  return block.release();
}
}  // namespace

namespace wtidy {

TemplateBlockIrisDecorator::TemplateBlockIrisDecorator(const TemplateBlockImp* blockA, bool transformedA)
    : blockM(blockA), transformedM(transformedA) {
  // The null test comes first because algorithm() is called on the block.
  if (blockA == nullptr || blockA->algorithm() != cldIrisHalvekSdk) {
    kqxcp::throwError("TemplateBlockIrisDecorator - Invalid template block to decorate", revisionC);
  }
  engineM = std::make_unique<kqegm::IrisMatchEngine>();
  engineM->init();
}

TemplateBlockIrisDecorator::~TemplateBlockIrisDecorator() = default;

// Works only on a plain code: the flag given to the constructor refuses a second reordering. The
// version tested is that of the block layout, not the algorithm version that untransformIrisCode
// looks at.
TemplateBlockImp* TemplateBlockIrisDecorator::transformIrisCode() {
  if (blockM->version() <= 3)
    kqxcp::throwError("Iris template blocks with version <= 3 cannot be transformed", revisionC);
  if (transformedM) kqxcp::throwError("transformIrisCode called for transformed data", revisionC);
  std::vector<unsigned char> gallery = copyOfPart(blockM->galleryDataPtr(), blockM->gallerySize());
  std::vector<unsigned char> probe = copyOfPart(blockM->probeDataPtr(), blockM->probeSize());
  if (!gallery.empty()) reorderHalves(gallery, kqegm::IrisMatchEngine::transformIrisCode);
  if (!probe.empty()) reorderHalves(probe, kqegm::IrisMatchEngine::transformIrisCode);
  return newIrisBlock(probe, gallery);
}

TemplateBlockImp* TemplateBlockIrisDecorator::untransformIrisCode(const TemplateBlockImp* blockA) {
  bool older = blockA->algorithmVersion() == 1;
  std::vector<unsigned char> gallery = copyOfPart(blockA->galleryDataPtr(), blockA->gallerySize());
  std::vector<unsigned char> probe = copyOfPart(blockA->probeDataPtr(), blockA->probeSize());
  if (!gallery.empty()) {
    debug(older ? "IRISDEC: algorithmVersion 1 GALLERY TEMPLATE" : "IRISDEC: algorithmVersion 2  GALLERY TEMPLATE");
    // Older codes must be in the new layout before the order is undone. The conversion takes the
    // whole code in one call, while the reordering goes by halves.
    if (older) kqegm::IrisMatchEngine::convertOldToNew(gallery.data(), static_cast<int>(gallery.size()));
    reorderHalves(gallery, kqegm::IrisMatchEngine::untransformIrisCode);
  }
  if (!probe.empty()) {
    if (older) kqegm::IrisMatchEngine::convertOldToNew(probe.data(), static_cast<int>(probe.size()));
    debug(older ? "IRISDEC: algorithmVersion 1 PROBE TEMPLATE" : "IRISDEC: algorithmVersion 2 PROBE TEMPLATE");
    reorderHalves(probe, kqegm::IrisMatchEngine::untransformIrisCode);
  }
  return newIrisBlock(probe, gallery);
}

// Does no layout conversion, as it is given no algorithm version: a code of the older layout must
// be converted beforehand. Null or empty input is left alone.
void TemplateBlockIrisDecorator::untransformInPlace(unsigned char* codeA, unsigned sizeA) {
  if (codeA != nullptr && sizeA != 0) reorderHalves(codeA, sizeA, kqegm::IrisMatchEngine::untransformIrisCode);
}

// Brings a block to the new layout without touching the bit order, so it suits codes that were
// never transformed; if the algorithm version is not 1, the parts are copied as they are.
TemplateBlockImp* TemplateBlockIrisDecorator::plainIrisCode(const TemplateBlockImp* blockA) {
  std::vector<unsigned char> gallery = copyOfPart(blockA->galleryDataPtr(), blockA->gallerySize());
  std::vector<unsigned char> probe = copyOfPart(blockA->probeDataPtr(), blockA->probeSize());
  if (blockA->algorithmVersion() == 1) {
    if (!gallery.empty()) kqegm::IrisMatchEngine::convertOldToNew(gallery.data(), static_cast<int>(gallery.size()));
    if (!probe.empty()) kqegm::IrisMatchEngine::convertOldToNew(probe.data(), static_cast<int>(probe.size()));
  }
  return newIrisBlock(probe, gallery);
}

// Rewrites the caller's buffer over its full length, with no split into halves;
// convertNewBlobToOld goes the other way.
void TemplateBlockIrisDecorator::convertOldBlobToNew(KQuint8* dataA, int sizeA) {
  kqegm::IrisMatchEngine::convertOldToNew(dataA, sizeA);
}

void TemplateBlockIrisDecorator::convertNewBlobToOld(KQuint8* dataA, int sizeA) {
  kqegm::IrisMatchEngine::convertNewToOld(dataA, sizeA);
}

}  // namespace wtidy
