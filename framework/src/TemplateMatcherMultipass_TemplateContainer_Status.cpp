// The gallery status report of the container, and the matcher's operation
// that exposes it.
#include "FrameworkError.h"
#include "GalleryStatusReport.h"
#include "RemovalIntent.h"
#include "framework/IdRecordKey.h"
#include "framework/MultipassFileIO.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/TemplateMatcherMultipass_TemplateContainer.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

std::string keyText(const char* nameA, const wtidy::IdRecordKey& keyA) {
  return "     <" + std::string(nameA) + " personId=\"" + std::to_string(keyA.personId()) + "\" transactionId=\"" +
         std::to_string(keyA.transactionId()) + "\"/>\n";
}
}

namespace wtcva {

bool TemplateMatcherMultipass_TemplateContainer::galleryStatus(int intensityA, std::string& reportA) {
  GalleryStatusReport::Storages storages;
  for (const auto& [id, storage] : multipassFileIOPtrMapM) storages[id] = storage.get();
  GalleryStatusReport::MemoryStages stages;
  for (const auto& [triple, stage] : stageMapM) stages[triple] = stage.get();
  if (!GalleryStatusReport(storages, storageTripleMapM, stages).write(intensityA, reportA)) return false;
  // What recovery cannot repair: a removal record it could not finish, and
  // (thorough checks only) keys without any template.
  std::string unrepaired;
  if (writeToHarddisk()) {
    const RemovalIntent intent(storageFolderM);
    const auto pending = intent.pending();
    if (!pending) {
      unrepaired += "     <interruptedRemoval readable=\"false\"/>\n";
    } else {
      for (const wtidy::IdRecordKey& key : *pending) unrepaired += keyText("interruptedRemoval", key);
    }
  }
  if (intensityA >= 4) {
    for (const wtidy::IdRecordKey& key : keysWithoutTemplates()) unrepaired += keyText("recordWithoutTemplates", key);
  }
  if (unrepaired.empty()) return true;
  const std::string closing = "</validation>\n";
  const std::size_t at = reportA.rfind(closing);
  reportA.insert(at == std::string::npos ? reportA.size() : at, "<unrepaired>\n" + unrepaired + "</unrepaired>\n");
  return false;
}

bool TemplateMatcherMultipass::galleryStatus(int intensityA, std::string& reportA) {
  if (!templateContainerPtrM) {
    kqxcp::throwCodedError("failed to report the gallery status, not initialized", revisionC,
                           static_cast<unsigned>(-1));
  }
  return templateContainerPtrM->galleryStatus(intensityA, reportA);
}

}  // namespace wtcva
