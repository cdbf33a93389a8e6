// An identity record: everything enrolled for one transaction of one
// person, as one BioRecord per modality and instance (ordered by
// BioRecordImp::hashKey), with its key and string id. Serialized as the
// "QX" level of the binary record format; validate gives its XML text.
// Owns its BioRecords. Not safe for concurrent use of one record.
#pragma once

#include <memory>

#include "framework/BioMetricTriple.h"
#include "framework/BioRecordImp.h"
#include "framework/IdRecordKey.h"
#include "framework/TemplateKey.h"

#include <map>
#include <string>
#include <vector>

namespace wtidy {

class IdRecordImp {
public:
  IdRecordImp() = default;
  IdRecordImp(const IdRecordImp& otherA);
  IdRecordImp& operator=(const IdRecordImp& otherA);
  virtual ~IdRecordImp();

  void reset();
  void setPersonId(KQuint64 idA) { keyM.setPersonId(idA); }
  KQuint64 personId() const { return keyM.personId(); }
  void setTransactionId(KQuint64 idA) { keyM.setTransactionId(idA); }
  KQuint64 transactionId() const { return keyM.transactionId(); }
  IdRecordKey idRecordKey() const { return keyM; }
  void setIdRecordKey(const IdRecordKey& keyA) { keyM = keyA; }
  void setSId(const char* dataA, unsigned short sizeA);
  const char* sIdDataPtr() const { return sIdM.empty() ? nullptr : sIdM.data(); }
  unsigned short sIdSize() const { return static_cast<unsigned short>(sIdM.size()); }
  // Equal keys; the content is not compared.
  bool operator==(const IdRecordImp& otherA) const { return keyM == otherA.keyM; }

  unsigned nBioRecords() const { return static_cast<unsigned>(bioRecordsM.size()); }
  const BioRecordImp* getBioRecord(unsigned indexA) const;
  const BioRecordImp* getBioRecord(Modality modalityA, Instance instanceA, bool mustExistA) const;
  BioRecordImp* getBioRecord(Modality modalityA, Instance instanceA, bool mustExistA);
  // Takes ownership; a BioRecord of a key already present is refused and
  // stays with the caller.
  void addBioRecord(BioRecordImp* bioRecordA);
  // Adds a deep copy; the caller keeps templateA.
  void addTemplate(const TemplateImp* templateA, Modality modalityA, Instance instanceA);
  // Takes ownership of blockA, also when it throws (a refused block is deleted).
  void addTemplateBlock(TemplateBlockImp* blockA, Modality modalityA, Instance instanceA, KQuint128 sampleIdA);
  // Merges other's BioRecords and templates into this record; deletes other.
  void merge(IdRecordImp*& otherA);
  // The same for an owned record: it is gone afterwards, also when the merge fails.
  void merge(std::unique_ptr<IdRecordImp> otherA);
  void deleteBioRecord(Modality modalityA, Instance instanceA);
  bool deleteTemplates(Modality modalityA, Instance instanceA);
  bool deleteTemplate(const TemplateKey& keyA);
  bool getSampleIdByIndex(Modality modalityA, Instance instanceA, unsigned indexA, KQuint128& idA) const;
  void setSampleIdByIndex(Modality modalityA, Instance instanceA, unsigned indexA, KQuint128 idA);
  const TemplateImp* getTemplateByKey(const TemplateKey& keyA) const;
  TemplateImp* getTemplateByKey(const TemplateKey& keyA);
  const TemplateBlockImp* getTemplateBlock(const TemplateKey& keyA, Algorithm algorithmA, bool mustExistA) const;
  std::vector<TemplateKey> getTemplateKeys(Modality modalityA, Instance instanceA) const;
  bool hasTemplateBlock(const BioMetricTriple& tripleA) const;

  KQuint32 checksum() const;
  virtual bool validate(std::string& outA) const;
  void info(std::ostream& outA) const;
  // A failed read leaves the record as it was.
  std::istream& read(std::istream& inA);
  std::ostream& write(std::ostream& outA) const;
  void read(const std::string& fileNameA);
  void write(const std::string& fileNameA) const;
  virtual void randomizeFeatures();
  virtual void convertToGalleryAndProbe();
  virtual bool containsOnlyOneSamplePerInstance() const;

private:
  void copyFrom(const IdRecordImp& otherA);
  void readLayout(std::istream& inA);
  BioRecordImp& findOrCreateBioRecord(Modality modalityA, Instance instanceA);
  const BioRecordImp& bioRecordForKey(const TemplateKey& keyA, const char* functionA) const;

  std::map<KQuint32, std::unique_ptr<BioRecordImp>> bioRecordsM;
  IdRecordKey keyM;
  std::string sIdM;
};

}  // namespace wtidy
