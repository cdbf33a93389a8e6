// The candidates of one probe slot: the result objects of the gallery
// records that the slot's identification keeps, owned here. With the
// whole-gallery flag on, every record of the gallery counts as a candidate.
// Every change runs under the container's own lock, so the matching workers
// of one identification may select and deselect records at once; reset also
// releases the other slots' containers, so the identifications on one gallery
// run one at a time.
#pragma once

#include "core/KQtypes.h"
#include "core/RWLock.h"

#include <map>
#include <memory>
#include <vector>

namespace wtidy {

class IdentityMetadata;
class IdentityResult;
class UniqueMetadataContainer;

class IdentityResultContainer {
public:
  // The capacity hint is not used.
  IdentityResultContainer(KQuint32 capacityHintA, UniqueMetadataContainer* galleryA, KQuint32 slotA);
  ~IdentityResultContainer();
  IdentityResultContainer(const IdentityResultContainer&) = delete;
  IdentityResultContainer& operator=(const IdentityResultContainer&) = delete;

  // The record's result, made from the gallery's default scores when absent.
  IdentityResult& resultOf(IdentityMetadata& recordA);
  void deleteResult(IdentityMetadata& recordA);
  // Drops the record's entry, if any, with its result (the record is going away).
  void forget(IdentityMetadata& recordA);
  // Enters the record labelled (no result yet); not in whole-gallery mode.
  void addSelectedLabel(IdentityMetadata& recordA);
  KQuint32 size();
  // A snapshot of the candidates holding a result, ordered by record key so
  // that ties keep one order whatever the records' addresses.
  std::vector<IdentityResult*> results();
  // Takes effect only while the container holds no entry.
  void setWholeGallery(bool onA);
  bool wholeGallery() const { return wholeGalleryM; }

  // Frees every entry and clears the records that still point at them. The
  // records' selection is shared by all probe slots, so what other slots'
  // containers hold is released first: a slot's results last until the next
  // reset of any slot.
  void reset();
  // Frees every entry, clearing the records that still point at them, and
  // leaves whole-gallery mode.
  void release();
  void resetFilter();
  void resetFilterScores();
  void resetRealAlgCount();
  void cleanExcluded();
  void selectAndCleanFilterIntoReal(KQint32 selectivityA);
  void selectAndCleanByAlgCount();
  // Keeps the best keepA candidates (0: all) by fused score (realScoresA)
  // or mean filter score; ties at the cut are dropped in record-key order.
  // With deselectA the kept records hold results, otherwise they are
  // entered labelled; keepOthersA keeps the selected non-candidates too.
  void sortAndCleanScores(bool realScoresA, bool deselectA, KQuint32 keepA, KQint32 personMaskA,
                          bool keepOthersA);

private:
  void freeEntry(IdentityMetadata* recordA, IdentityResult* resultA);
  void label(IdentityMetadata& recordA);

  std::map<IdentityMetadata*, IdentityResult*> entriesM;
  wtsys::RWLock lockM;
  UniqueMetadataContainer* galleryM;
  KQuint32 slotM;
  bool wholeGalleryM = false;
};

}  // namespace wtidy
