#include "framework/TemplateMatcherMultipass_TemplateContainer.h"

#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "framework/DomXmlParser.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/QueryLanguage.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass_Stage_MemManager.h"
#include "framework/UniqueMetadataContainer.h"

#include <xercesc/dom/DOM.hpp>

#include <cstdlib>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using namespace wtcva;
using kqutl::DomXmlParser;

std::string attributeText(const xercesc::DOMNode* nodeA, const char* nameA) {
  std::string ignored;
  return DomXmlParser::getAttribute(nameA, nodeA, ignored);
}

wtidy::BioMetricTriple tripleOf(const xercesc::DOMNode* nodeA) {
  return {wtidy::Types::text2Modality(attributeText(nodeA, "modality").c_str()),
          wtidy::Types::text2Instance(attributeText(nodeA, "instance").c_str()),
          wtidy::Types::text2Algorithm(attributeText(nodeA, "algorithm").c_str())};
}

template <class Visit>
void forEachChildElement(const xercesc::DOMNode* nodeA, const char* nameA, Visit visitA) {
  for (const xercesc::DOMNode* child = nodeA->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && DomXmlParser::getNodeName(child) == nameA) {
      visitA(child);
    }
  }
}

}  // namespace

namespace wtcva {

TemplateMatcherMultipass_TemplateContainer::TemplateMatcherMultipass_TemplateContainer(const std::string& storageIdA) {
  readStorageConfiguration(storageIdA);
  if (memoryTripleMapM.empty()) {
    WT_THROW("No memory stage is configured for storage id " + storageIdA,
             "wtcva::TemplateMatcherMultipass_TemplateContainer::TemplateMatcherMultipass_TemplateContainer");
  }
}

TemplateMatcherMultipass_TemplateContainer::~TemplateMatcherMultipass_TemplateContainer() = default;

void TemplateMatcherMultipass_TemplateContainer::readStorageConfiguration(const std::string& storageIdA) {
  DomXmlParser parser(
      kqutl::CorvanaInformation::getStdStringFromConfigFile("TEMPLATE_MATCHING_MULTIPASS", "TemplateStorageXml"));
  xercesc::DOMNodeList* roots = parser.getRootNodeList();
  for (XMLSize_t i = 0; i < roots->getLength(); ++i) {
    forEachChildElement(roots->item(i), "storage", [&](const xercesc::DOMNode* storageA) {
      if (attributeText(storageA, "id") != storageIdA) return;
      reserveNumberOfTemplates =
          static_cast<unsigned>(std::strtoul(attributeText(storageA, "reserveNumberOfTemplates").c_str(), nullptr, 10));
      storageFolderM = attributeText(storageA, "folder");
      forEachChildElement(storageA, "memory", [&](const xercesc::DOMNode* memoryA) {
        const wtidy::BioMetricTriple triple = tripleOf(memoryA);
        if (modalityM == wtidy::unknownModality) modalityM = triple.modality;
        memoryTripleMapM[triple] = "";
      });
    });
  }
}

void TemplateMatcherMultipass_TemplateContainer::init(unsigned, bool, wtidy::UniqueMetadataContainer* metadataA) {
  metadataContainerM = metadataA;
  stageMapM.clear();
  for (const auto& [triple, ignored] : memoryTripleMapM) {
    auto stage = std::make_unique<TemplateMatcherMultipass_Stage_MemManager>(
        triple.modality, triple.instance, triple.algorithm, reserveNumberOfTemplates);
    stage->init(nullptr, 0);
    stageMapM[triple] = std::move(stage);
  }
}

void TemplateMatcherMultipass_TemplateContainer::addIdRecord(const wtidy::IdRecordImp* recordA,
                                                             const wtidy::QueryLanguage* queryA,
                                                             TemplateMatcherMultipass*, ThreadStruct&, bool mergeA) {
  const wtidy::IdRecordKey key = recordA->idRecordKey();
  wtidy::IdentityMetadata* metadata = metadataContainerM->addIdRecordKey(
      key, queryA != nullptr ? queryA->attributes() + 1 : nullptr, recordA->sIdDataPtr(), recordA->sIdSize(), mergeA);
  try {
    for (auto& [triple, stage] : stageMapM) {
      for (const wtidy::TemplateKey& templateKey : recordA->getTemplateKeys(triple.modality, triple.instance)) {
        const wtidy::TemplateBlockImp* block = recordA->getTemplateBlock(templateKey, triple.algorithm, false);
        if (block != nullptr) stage->add(block, metadata, templateKey.sampleId);
      }
    }
    metadataContainerM->commitIdRecordKey(metadata);
  } catch (...) {
    removeFromStages(key);
    metadataContainerM->removeIdRecordKey(key);
    throw;
  }
}

void TemplateMatcherMultipass_TemplateContainer::removeFromStages(const wtidy::IdRecordKey& keyA) {
  for (auto& [triple, stage] : stageMapM) stage->destroyIdRecord(keyA);
}

bool TemplateMatcherMultipass_TemplateContainer::destroyIdRecord(const wtidy::IdRecordKey& keyA) {
  bool removed = true;
  for (auto& [triple, stage] : stageMapM) removed = stage->destroyIdRecord(keyA) && removed;
  return removed;
}

bool TemplateMatcherMultipass_TemplateContainer::destroyIdRecords(KQuint64 personIdA) {
  std::vector<wtidy::IdRecordKey> keys;
  for (const wtidy::IdentityMetadata* record : metadataContainerM->getInternalMetadataVector()) {
    if (record->key().personId() == personIdA) keys.push_back(record->key());
  }
  bool any = false;
  for (const wtidy::IdRecordKey& key : keys) {
    const bool removed = destroyIdRecord(key);
    if (removed) metadataContainerM->removeIdRecordKey(key);
    any = any || removed;
  }
  return any;
}

GalleryEntryData TemplateMatcherMultipass_TemplateContainer::getGalleryTemplates(
    const wtidy::BioMetricTriple& tripleA, unsigned, std::map<wtidy::Algorithm, EngineList>&, bool) {
  const auto found = stageMapM.find(tripleA);
  if (found == stageMapM.end()) return GalleryEntryData{0, &emptyGalleryM};
  return found->second->getGalleryEntries();
}

unsigned TemplateMatcherMultipass_TemplateContainer::numberOfTemplates(const wtidy::BioMetricTriple& tripleA) const {
  const auto found = stageMapM.find(tripleA);
  return found == stageMapM.end() ? 0 : found->second->numberOfTemplates();
}

void TemplateMatcherMultipass_TemplateContainer::reserveSpaceForUniqueMetaDataContainer() {
  if (metadataContainerM != nullptr) metadataContainerM->reserve(reserveNumberOfTemplates);
}

}  // namespace wtcva
