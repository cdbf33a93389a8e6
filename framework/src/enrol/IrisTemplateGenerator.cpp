/*
 * Packs iris descriptors into template blocks for an ID record and exports whole templates in an
 * older layout. Real and dummy templates share one path and differ only in whether the block
 * carries the probe and gallery data; both need a valid descriptor with a quality result, which
 * supplies the metadata. Export rebuilds each block as an older copy in a temporary template,
 * leaving the source unchanged, and writes the output buffer only after all blocks have been
 * converted.
 */
#include "framework/IrisTemplateGenerator.h"

#include "FrameworkError.h"
#include "framework/IrisDescriptor.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "framework/TemplateBlock_Common.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateMetaDataIris.h"
#include "iris/IrisQcheckResult.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// The block's metadata: image size and iris matchability of the quality result.
void setIrisBlockMetaData(wtidy::TemplateBlockImp& blockA, const kqegm::IrisQcheckResult& irisA) {
  wtidy::TemplateMetaDataIris metaData;
  // Width and height are narrowed to the 16-bit metadata fields, so they must not exceed 65535.
  metaData.setImageWidth(static_cast<KQuint16>(irisA.imageWidth()));
  metaData.setImageHeight(static_cast<KQuint16>(irisA.imageHeight()));
  metaData.setQuality(irisA.irisMatchability());
  unsigned char* bytes = nullptr;
  unsigned size = 0;
  metaData.createData(bytes, size);
  // Frees the bytes on return, also when setMetaData throws. The block therefore has to keep its
  // own copy and not this pointer.
  const std::unique_ptr<unsigned char[]> owned(bytes);
  blockA.setMetaData(bytes, size);
}

std::vector<unsigned char> irisPartCopy(const unsigned char* dataA, unsigned sizeA) {
  // A missing part becomes an empty vector, which olderIrisBlockOf turns back into a null pointer
  // with size 0.
  if (dataA == nullptr || sizeA == 0) return {};
  return std::vector<unsigned char>(dataA, dataA + sizeA);
}

// A copy of one iris block as the older version stores it.
std::unique_ptr<wtidy::TemplateBlockImp> olderIrisBlockOf(const wtidy::TemplateBlockImp& blockA) {
  if (blockA.algorithm() != wtidy::cldIrisHalvekSdk) {
    kqxcp::throwError("Unsupported algorithm " + std::to_string(int(blockA.algorithm())) + ".", revisionC);
  }
  std::unique_ptr<wtidy::TemplateBlockImp> older(wtidy::TemplateBlockImp::createTemplateBlock(blockA.algorithm()));
  // The conversion below rewrites bytes in place, so it works on copies and the source block stays
  // as it was.
  std::vector<unsigned char> gallery = irisPartCopy(blockA.galleryDataPtr(), blockA.gallerySize());
  std::vector<unsigned char> probe = irisPartCopy(blockA.probeDataPtr(), blockA.probeSize());
  switch (blockA.algorithmVersion()) {
    // Version 1 data already has the older form and is copied unchanged.
    case 1:
      break;
    case 2: {
      wtidy::TemplateBlockIrisDecorator decorator(older.get(), true);
      // Gallery and probe are converted separately, and an absent part is skipped. The vectors
      // keep their length, so the sizes stored below are those of the source.
      if (!gallery.empty()) decorator.convertNewBlobToOld(gallery.data(), static_cast<int>(gallery.size()));
      if (!probe.empty()) decorator.convertNewBlobToOld(probe.data(), static_cast<int>(probe.size()));
      break;
    }
    default:
      kqxcp::throwError(
          "Unsupported cldIrisHalvekSdkC algorithm version" + std::to_string(blockA.algorithmVersion()) + ".",
          revisionC);
  }
  // Both vectors end with this function, so the new block must not hold on to these pointers.
  older->setData(probe.empty() ? nullptr : probe.data(), static_cast<unsigned>(probe.size()),
                 gallery.empty() ? nullptr : gallery.data(), static_cast<unsigned>(gallery.size()), false);
  if (blockA.metaDataPtr() != nullptr) older->setMetaData(blockA.metaDataPtr(), blockA.metaDataSize());
  return older;
}

}  // namespace

namespace wtcva {

IrisTemplateGenerator::~IrisTemplateGenerator() = default;

// Nothing is prepared here and the arguments are ignored; the algorithm is fixed in addIrisBlock.
void IrisTemplateGenerator::init(KQuint64 /*engineIdA*/, TemplateCreationMode /*modeA*/,
                                 const wtidy::Algorithm* /*algorithmsA*/, unsigned /*countA*/) {}

void IrisTemplateGenerator::createTemplate(IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA) {
  addIrisBlock(descriptorA, recordA, true);
}

void IrisTemplateGenerator::createDummyTemplate(IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA) {
  addIrisBlock(descriptorA, recordA, false);
}

// The block of a valid descriptor, with or without its data, with the iris
// metadata.
void IrisTemplateGenerator::addIrisBlock(IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA, bool withDataA) {
  // Checked outside the try block, so this message reaches the caller without the prefix that the
  // handlers below add.
  if (!descriptorA.isValid()) kqxcp::throwError("invalid iris descriptor", revisionC);
  try {
    const kqegm::IrisQcheckResult* iris = descriptorA.irisQcheckResult();
    if (iris == nullptr) kqxcp::throwError("The iris descriptor holds no iris quality result.", revisionC);
    auto block = std::make_unique<wtidy::TemplateBlock_Common>(wtidy::cldIrisHalvekSdk);
    if (withDataA) {
      block->setData(descriptorA.probeData(), descriptorA.probeDataSize(), descriptorA.galleryData(),
                     descriptorA.galleryDataSize(), false);
    } else {
      // A dummy block has neither probe nor gallery data but still gets the metadata set below.
      block->setData(nullptr, 0, nullptr, 0, false);
    }
    setIrisBlockMetaData(*block, *iris);
    const std::vector<wtidy::TemplateBlockImp*> blocks{block.get()};
    // Given up only once the list holding the pointer exists, so a failed allocation of the list
    // still frees the block. From here on addGeneratedTemplateBlock is responsible for it.
    block.release();
    addGeneratedTemplateBlock(recordA, blocks, descriptorA, nullptr, 0);
  } catch (const kqxcp::Exception& caught) {
    // Errors raised inside the try block, including the missing quality result, are thrown again
    // with this prefix; a null message is replaced because a std::string cannot be built from
    // null.
    kqxcp::throwError(std::string("\nkqxcp caught: ") + (caught.getMessage() != nullptr ? caught.getMessage() : ""),
                      revisionC);
  } catch (...) {
    kqxcp::throwError("\nunknown exc caught.\n", revisionC);
  }
}

void IrisTemplateGenerator::exportToVersion(const wtidy::TemplateImp& templateA, int versionA, KQuint8*& bufferA,
                                            int& lengthA) {
  if (templateA.numberOfTemplateBlocks() == 0) kqxcp::throwError("Incoming sample is empty.", revisionC);
  if (versionA != 1) kqxcp::throwError("Unsupported CvaVersion " + std::to_string(versionA) + ".", revisionC);

  wtidy::TemplateImp older;
  for (const auto& entry : templateA.templateBlockMap()) {
    // An unsupported algorithm or block version throws here and ends the export; blocks are not
    // skipped.
    std::unique_ptr<wtidy::TemplateBlockImp> block = olderIrisBlockOf(*entry.second);
    older.addTemplateBlock(block.get());
    // Released after the template has accepted the block: if adding throws, the unique_ptr still
    // frees it, and afterwards it is not deleted twice.
    block.release();
  }
  if (templateA.metaDataPtr() != nullptr) older.setMetaData(templateA.metaDataPtr(), templateA.metaDataSize());

  writeOlderLayout(older, bufferA, lengthA);
}

}  // namespace wtcva
