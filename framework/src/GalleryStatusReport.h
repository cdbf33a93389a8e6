// The gallery status report: checks a gallery's disk storages and memory
// stages and writes what it found as an XML text. Intensity 1 checks every
// storage quickly, 2 (and 3) adds the memory stages, 4 checks the storages
// thoroughly, 5 adds per-storage record counts and existence bins.
// Existence bins count records (told apart by transaction id) per presence
// mask: bit i stands for the i-th stage or storage triple, at most 128.
// Reads the storages and stages it is given; they must not change while it
// runs. Not for concurrent use with other operations on them.
#pragma once

#include "framework/BioMetricTriple.h"

#include <map>
#include <string>
#include <vector>

namespace wtidy {
class MultipassFileIO;
struct validationNonBiometricInfo;
}

namespace wtcva {

class TemplateMatcherMultipass_Stage;

class GalleryStatusReport {
 public:
  using Storages = std::map<std::string, wtidy::MultipassFileIO*>;
  using StorageTriples = std::map<std::string, std::vector<wtidy::BioMetricTriple>>;
  using MemoryStages = std::map<wtidy::BioMetricTriple, TemplateMatcherMultipass_Stage*>;

  // The arguments are referenced, not copied: they must outlive the report.
  GalleryStatusReport(const Storages& storagesA, const StorageTriples& storageTriplesA,
                      const MemoryStages& memoryStagesA);

  // Replaces reportA. False, with an error element as the report, for an
  // intensity outside 1 to 5 or a storage without a triple list. Throws
  // what the storage checks throw, and when more than 128 memory stages
  // would need a presence bit; reportA is then unchanged.
  bool write(int intensityA, std::string& reportA) const;

 private:
  using Infos = std::vector<wtidy::validationNonBiometricInfo>;
  using StorageCheck = void (wtidy::MultipassFileIO::*)(std::string&, wtidy::validationNonBiometricInfo*);

  // One record per storage, in storage id order, holding the storage's
  // triples. False, with the error report in reportA, for a storage
  // without a triple list.
  bool validationRecords(Infos& infosA, std::string& reportA) const;
  // Each storage's checkA result in its storage element; with countsA (one
  // record per storage) the check counts into them.
  std::string storagesText(StorageCheck checkA, Infos* countsA) const;
  // The stages in triple order and the existence bins over them.
  std::string memoryStagesText() const;

  const Storages& storagesM;
  const StorageTriples& storageTriplesM;
  const MemoryStages& memoryStagesM;
};

}  // namespace wtcva
