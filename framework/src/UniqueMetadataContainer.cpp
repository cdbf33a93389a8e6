#include "framework/UniqueMetadataContainer.h"

#include "CvaImage/ByteImage.h"
#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "framework/FIDFile.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/IdentityResultFuser.h"

#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr KQuint32 uniqueMetadataCapacityHintC = 50000;

void putLittleEndian(std::ostream& outA, KQuint64 valueA, int bytesA) {
  for (int i = 0; i < bytesA; ++i) outA.put(static_cast<char>(valueA >> (8 * i)));
}
}  // namespace

namespace wtidy {

UniqueMetadataContainer::UniqueMetadataContainer(Modality modalityA) : modalityM(modalityA) {
  resultContainersM[0] = std::make_unique<IdentityResultContainer>(uniqueMetadataCapacityHintC, this, 0);
  maxNumberOfParallelProbesM = static_cast<KQuint32>(
      kqutl::CorvanaInformation::getIntFromConfigFile("TEMPLATE_MATCHING_MULTIPASS", "maxNumberOfParallelProbes"));
  setSidSize(static_cast<KQuint32>(
      kqutl::CorvanaInformation::getIntFromConfigFile("MAX_TEMPLATE_SIZE", "StringIdentifierData")));
  fileM = std::make_unique<CMultiPartFIDFile>();
}

UniqueMetadataContainer::~UniqueMetadataContainer() {
  resultContainersM.clear();
  releaseRecords();
}

void UniqueMetadataContainer::clear() {
  for (auto& entry : resultContainersM) entry.second->reset();
  IdRecordKeyContainerInternels::clear();
}

void UniqueMetadataContainer::releaseRecordResults(IdentityMetadata* recordA) {
  // A labelled entry holds no result but still names the record.
  for (auto& entry : resultContainersM) entry.second->forget(*recordA);
  recordA->clearSelection();
}

IdentityMetadata* UniqueMetadataContainer::addIdRecordKey(const IdRecordKey& keyA, const KQuint32* attributesA,
                                                          const char* sIdA, int sIdLengthA, bool allowExistingA) {
  IdentityMetadata* record =
      searchForExisingIdRecordKey(keyA, attributesA, sIdA, sIdLengthA, add, nullptr, allowExistingA);
  // The insert kept the transaction index in order, so it stays valid.
  if (keyA.transactionId() > maxTransactionIdM) maxTransactionIdM = keyA.transactionId();
  return record;
}

IdentityMetadata* UniqueMetadataContainer::getMetaDataByIdRecordKey(const IdRecordKey& keyA) {
  return searchForExisingIdRecordKey(keyA, nullptr, nullptr, 0, find, nullptr, false);
}

void UniqueMetadataContainer::dump(std::ostream& outA) {
  outA << "begin UniqueMetadataContainer::dump" << '\n' << "<all> " << '\n';
  for (const IdentityMetadata* record : getInternalMetadataVector()) {
    outA << "<a " << " pid = \"" << record->key().personId() << "\" " << " trid = \"" << record->key().transactionId()
         << "\" " << " />" << '\n';
  }
  outA << "</all> " << '\n' << "end UniqueMetadataContainer::dump" << '\n';
}

void UniqueMetadataContainer::dumpBinary(std::ostream& outA) {
  const KQuint32 n = QueryLanguage::attributeSize();
  outA.write("UMBD", 4);
  putLittleEndian(outA, size(), 4);
  putLittleEndian(outA, 4ull * n, 4);
  for (const IdentityMetadata* record : getInternalMetadataVector()) {
    putLittleEndian(outA, record->key().personId(), 8);
    putLittleEndian(outA, record->key().transactionId(), 8);
    for (KQuint32 i = 1; i <= n; ++i) putLittleEndian(outA, record->queryLanguage().attributes()[i], 4);
  }
}

void UniqueMetadataContainer::dumpShortBinary(std::ostream& outA) {
  const KQuint32 n = QueryLanguage::attributeSize();
  outA.write("UMSD", 4);
  putLittleEndian(outA, size(), 4);
  putLittleEndian(outA, 4ull * n, 4);
  for (const IdentityMetadata* record : getInternalMetadataVector()) {
    putLittleEndian(outA, static_cast<KQuint32>(record->key().transactionId()), 4);
    for (KQuint32 i = 1; i <= n; ++i) putLittleEndian(outA, record->queryLanguage().attributes()[i], 4);
  }
}

void UniqueMetadataContainer::resetCurrentStateImage() { stateImageM.reset(); }

void UniqueMetadataContainer::setCurrentStateImage(std::unique_ptr<wtimg::ByteImage> imageA) {
  stateImageM = std::move(imageA);
}

void UniqueMetadataContainer::hightlightTopScoreInStateImage(const IdRecordKey& keyA) {
  if (!stateImageM) return;
  int position = -1;
  if (searchForExisingIdRecordKey(keyA, nullptr, nullptr, 0, find, &position, false) == nullptr) return;
  const std::size_t pixels = static_cast<std::size_t>(stateImageM->width()) * stateImageM->height();
  if (position >= 0 && static_cast<std::size_t>(position) < pixels) stateImageM->pixelPtr()[position] = 255;
}

}  // namespace wtidy
