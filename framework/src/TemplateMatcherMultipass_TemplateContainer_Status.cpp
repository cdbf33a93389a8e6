// The gallery status report of the container, and the matcher's operation
// that exposes it.
#include "FrameworkError.h"
#include "GalleryStatusReport.h"
#include "framework/MultipassFileIO.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/TemplateMatcherMultipass_TemplateContainer.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtcva {

bool TemplateMatcherMultipass_TemplateContainer::galleryStatus(int intensityA, std::string& reportA) {
  GalleryStatusReport::Storages storages;
  for (const auto& [id, storage] : multipassFileIOPtrMapM) storages[id] = storage.get();
  GalleryStatusReport::MemoryStages stages;
  for (const auto& [triple, stage] : stageMapM) stages[triple] = stage.get();
  return GalleryStatusReport(storages, storageTripleMapM, stages).write(intensityA, reportA);
}

bool TemplateMatcherMultipass::galleryStatus(int intensityA, std::string& reportA) {
  if (!templateContainerPtrM) {
    WT_THROW_CODE("failed to report the gallery status, not initialized",
                  "wtcva::TemplateMatcherMultipass::galleryStatus", static_cast<unsigned>(-1));
  }
  return templateContainerPtrM->galleryStatus(intensityA, reportA);
}

}  // namespace wtcva
