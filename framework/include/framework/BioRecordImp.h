// All samples of one modality and instance inside an identity record, as
// templates in insertion order. Serialized as the "BR" level of the binary
// record format. Owns its templates. Not safe for concurrent use of one
// BioRecord.
#pragma once

#include "framework/TemplateImp.h"

#include <vector>

namespace wtidy {

class BioRecordImp {
public:
  BioRecordImp() = default;
  BioRecordImp(Modality modalityA, Instance instanceA) : modalityM(modalityA), instanceM(instanceA) {}
  BioRecordImp(const BioRecordImp& otherA);
  BioRecordImp& operator=(const BioRecordImp& otherA);
  virtual ~BioRecordImp();

  // modality + instance * 65536: the order of BioRecords in a record.
  static KQuint32 calculateHashKey(Modality modalityA, Instance instanceA);
  static void decryptHashKey(KQuint32 keyA, Modality& modalityA, Instance& instanceA);
  KQuint32 hashKey() const { return calculateHashKey(modalityM, instanceM); }

  Modality modality() const { return modalityM; }
  Instance instance() const { return instanceM; }
  unsigned nTemplates() const { return static_cast<unsigned>(templatesM.size()); }

  bool hasTemplateWithId(KQuint128 idA) const;
  // The first template with that id; throws "Id invalid (...)" when there is none.
  const TemplateImp* getTemplateById(KQuint128 idA) const;
  // Null for a bad index when mustExistA is false, else throws "Index invalid".
  const TemplateImp* getTemplateByIndex(unsigned indexA, bool mustExistA) const;
  std::vector<KQuint128> getSampleIds() const;
  KQuint32 checksum() const;

  // Takes the template over, or merges it into a held template with the same
  // sample id; on success templateA is null. On failure the caller keeps it
  // (blocks merged before a failing one stay merged).
  void addTemplate(TemplateImp*& templateA, Modality modalityA, Instance instanceA);
  bool deleteTemplate(KQuint128 idA);
  unsigned deleteAllTemplates();
  void reset() { templatesM.clear(); }

  virtual bool validate(std::string& outA) const;
  void info(std::ostream& outA) const;
  virtual std::istream& read(std::istream& inA);
  virtual std::ostream& write(std::ostream& outA) const;
  virtual void randomizeFeatures();
  virtual void convertToGalleryAndProbe();

protected:
  friend class IdRecordImp;
  TemplateImp* getTemplateById(KQuint128 idA);
  TemplateImp* getTemplateByIndex(unsigned indexA, bool mustExistA);

private:
  void decryptHashKey(KQuint32 keyA) { decryptHashKey(keyA, modalityM, instanceM); }
  void copyFrom(const BioRecordImp& otherA);
  void readLayout(std::istream& inA);
  // Merges the blocks and metadata of newA into heldA; true when a block was merged.
  static bool mergeInto(TemplateImp& heldA, const TemplateImp& newA);

  std::vector<std::unique_ptr<TemplateImp>> templatesM;
  Modality modalityM = unknownModality;
  Instance instanceM = unknownInstance;
};

}  // namespace wtidy
