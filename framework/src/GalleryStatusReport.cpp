/*
 * Builds an XML report on a gallery's disk storages and memory stages, level by level. write
 * checks the intensity, lets validationRecords set up one record per storage and appends the
 * levels the intensity asks for. storagesText runs the check it is given as a member function
 * pointer on each storage, and memoryStagesText covers the stages. Records and storages are paired
 * by position alone, so the loops depend on the id order of storagesM.
 */
#include "GalleryStatusReport.h"

#include "DumpLines.h"
#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/IdentityMetadata.h"
#include "framework/MultipassFileIO.h"
#include "framework/TemplateMatcherMultipass_Stage.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using wtidy::BioMetricTriple;
using wtidy::Types;
using wtidy::validationNonBiometricInfo;
using Bins = std::map<KQuint128, unsigned>;

// A mask has bits 0 to 127. memoryStagesText refuses more stages than that, since shifting a
// 64-bit half by 64 or more is undefined.
constexpr std::size_t maxMaskBitsC = 128;

void logAtLevel5(const char* textA) {
  if (kqutl::CorvanaInformation::debugLevelS >= 5) kqntc::log << textA << kqntc::notify;
}

// Bits 0 to 63 are in the low half, 64 to 127 in the high half.
void setBit(KQuint128& maskA, std::size_t bitA) {
  if (bitA < 64) {
    maskA.low |= KQuint64{1} << bitA;
  } else {
    // Bit 70 becomes bit 6 of the high half.
    maskA.high |= KQuint64{1} << (bitA - 64);
  }
}

bool bitSet(const KQuint128& maskA, std::size_t bitA) {
  return bitA < 64 ? ((maskA.low >> bitA) & 1) != 0 : ((maskA.high >> (bitA - 64)) & 1) != 0;
}

std::string errorText(const std::string& reasonA, const std::string& elementA) {
  return "<error     reason=\"" + reasonA + "\">\n     " + elementA + "\n</error>\n";
}

// The digits follow the order of triplesA with bit 0 on the left, the reverse of a written binary
// number: a mask of 1 over three triples gives the element bin100. The masks must have been built
// over this same list, or the digits would not fit the names in bitOrder.
std::string existenceBinsText(const std::vector<BioMetricTriple>& triplesA, const Bins& binsA) {
  std::string bitOrder;
  for (const BioMetricTriple& triple : triplesA) {
    if (!bitOrder.empty()) bitOrder += ' ';
    bitOrder += Types::algorithm2Text(triple.algorithm) + "_" + Types::instance2Text(triple.instance);
  }
  std::string text = "<existenceBins\n     bitOrder=\"" + bitOrder + "\">\n";
  for (const auto& [mask, records] : binsA) {
    text += "     <bin";
    for (std::size_t i = 0; i < triplesA.size(); ++i) text += bitSet(mask, i) ? '1' : '0';
    text += "\n          recordCount=\"" + std::to_string(records) + "\"\n/>\n";
  }
  return text + "</existenceBins>\n";
}

std::string stageText(const BioMetricTriple& tripleA, const wtcva::TemplateMatcherMultipass_Stage& stageA) {
  return "<stage\n\t modality=\"" + Types::modality2Text(tripleA.modality) + "\"\n     instance=\"" +
         Types::instance2Text(tripleA.instance) + "\"\n     algorithm=\"" + Types::algorithm2Text(tripleA.algorithm) +
         "\"\n     recordCount=\"" + std::to_string(stageA.numberOfIdRecords()) + "\"\n/>\n";
}

// Only the paths are listed; the number stored with each one is not printed. The elements are
// named file0, file1 and so on in path order, and paths go through xmlAttributeValue because they
// stand inside a quoted attribute.
std::string fileListText(const char* nameA, const std::map<std::string, unsigned>& filesA) {
  std::string text = std::string("     <") + nameA + " count=\"" + std::to_string(filesA.size()) + "\">\n";
  unsigned k = 0;
  for (const auto& [path, ignored] : filesA) {
    text += "          <file" + std::to_string(k++) + "\n               path=\"" + wtidy::detail::xmlAttributeValue(path) + "\"/>\n";
  }
  return text + "     </" + nameA + ">\n";
}

std::string countText(const std::string& indentA, const std::string& nameA, unsigned countA) {
  return indentA + "<" + nameA + "\n" + indentA + "     recordCount=\"" + std::to_string(countA) + "\"/>\n";
}

// The three maps go one key deeper each time: modality, then instance, then algorithm. Each outer
// key becomes an element around the counts below it.
std::string recordCountsText(const validationNonBiometricInfo& infoA) {
  const std::string in1(10, ' ');
  const std::string in2(15, ' ');
  const std::string in3(20, ' ');
  std::string text = "     <recordCountPerModality>\n";
  for (const auto& [modality, records] : infoA.recordsPerModality) {
    text += countText(in1, Types::modality2Text(modality), records);
  }
  text += "     </recordCountPerModality>\n     <recordCountPerInstance>\n";
  for (const auto& [modality, instances] : infoA.recordsPerInstance) {
    const std::string name = Types::modality2Text(modality);
    text += in1 + "<" + name + ">\n";
    for (const auto& [instance, records] : instances) text += countText(in2, Types::instance2Text(instance), records);
    text += in1 + "</" + name + ">\n";
  }
  text += "     </recordCountPerInstance>\n     <recordCountPerAlgorithm>\n";
  for (const auto& [modality, instances] : infoA.recordsPerAlgorithm) {
    const std::string modalityName = Types::modality2Text(modality);
    text += in1 + "<" + modalityName + ">\n";
    for (const auto& [instance, algorithms] : instances) {
      const std::string instanceName = Types::instance2Text(instance);
      text += in2 + "<" + instanceName + ">\n";
      for (const auto& [algorithm, records] : algorithms) {
        text += countText(in3, Types::algorithm2Text(algorithm), records);
      }
      text += in2 + "</" + instanceName + ">\n";
    }
    text += in1 + "</" + modalityName + ">\n";
  }
  return text + "     </recordCountPerAlgorithm>\n";
}

// Formats what the checks counted into the record. The bins are printed over infoA.triples, the
// list validationRecords put there before the checks ran.
std::string storageCountsText(const std::string& idA, const validationNonBiometricInfo& infoA) {
  return "<storage id=\"" + wtidy::detail::xmlAttributeValue(idA) + "\">\n" +
         fileListText("inconsistentFidFiles", infoA.inconsistentDataFiles) +
         "     <corruptDataFidRecords count=\"" + std::to_string(infoA.corruptDataRecords) + "\"/>\n" +
         fileListText("consistentFidFiles", infoA.consistentDataFiles) + "     <goodDataFidRecords count=\"" +
         std::to_string(infoA.goodDataRecords) + "\"/>\n" + recordCountsText(infoA) +
         existenceBinsText(infoA.triples, infoA.existenceBins) + "</storage>\n";
}

}  // namespace

namespace wtcva {

GalleryStatusReport::GalleryStatusReport(const Storages& storagesA, const StorageTriples& storageTriplesA,
                                         const MemoryStages& memoryStagesA)
    : storagesM(storagesA), storageTriplesM(storageTriplesA), memoryStagesM(memoryStagesA) {}

bool GalleryStatusReport::write(int intensityA, std::string& reportA) const {
  logAtLevel5("TemplateMatcherMultipass::galleryStatus");
  if (intensityA < 1 || intensityA > 5) {
    reportA = errorText("invalid intensity", "<intensity     validValues=\"1,2,3,4,5\"/>");
    return false;
  }
  logAtLevel5("TemplateMatcherMultipass::galleryStatus intensity > 0 && < 6");
  std::string text = "<validation>\n";

  std::vector<validationNonBiometricInfo> infos;
  // On failure reportA already holds the error element, so the half-built text is simply dropped.
  if (!validationRecords(infos, reportA)) return false;
  // The records are set up at each valid intensity, so a storage without a triple list fails an
  // intensity 1 report as well. The checks receive them only at 5 and get null otherwise.
  const bool counting = intensityA == 5;
  auto* counts = counting ? &infos : nullptr;

  text += "<level1 target=\"disk\">\n";
  text += storagesText(&wtidy::MultipassFileIO::checkStatusFast, counts);
  text += "</level1>\n";

  // Levels add up: intensity 4 writes levels 1, 2 and 4, and 5 writes level 5 as well. Intensity 3
  // gives the same report as 2, so there is no level3 element.
  if (intensityA >= 2) {
    logAtLevel5("TemplateMatcherMultipass::galleryStatus intensity >= 2");
    text += "<level2 target=\"memory\">\n" + memoryStagesText() + "</level2>\n";
  }

  if (intensityA >= 4) {
    logAtLevel5("TemplateMatcherMultipass::galleryStatus intensity >= 4");
    text += "<level4 target=\"disk\">\n";
    text += storagesText(&wtidy::MultipassFileIO::checkStatusIntensive, counts);
    text += "</level4>\n";
  }

  if (counting) {
    logAtLevel5("TemplateMatcherMultipass::galleryStatus intensity >= 5");
    text += "<level5 target=\"disk\">\n";
    auto record = infos.begin();
    // record moves on once per storage; infos was sized from the same map, so it cannot run past
    // the end.
    for (const auto& [id, storage] : storagesM) text += storageCountsText(id, *record++);
    text += "</level5>\n";
  }

  text += "</validation>\n";
  logAtLevel5("TemplateMatcherMultipass::galleryStatus before string assign");
  reportA = std::move(text);
  logAtLevel5("TemplateMatcherMultipass::galleryStatus post string assign");
  logAtLevel5("TemplateMatcherMultipass::galleryStatus pre return");
  return true;
}

bool GalleryStatusReport::validationRecords(Infos& infosA, std::string& reportA) const {
  // Drops earlier content and makes one fresh record per storage, in map order, which is what the
  // later position-based access needs.
  infosA.assign(storagesM.size(), {});
  auto info = infosA.begin();
  for (const auto& [id, storage] : storagesM) {
    const auto triples = storageTriplesM.find(id);
    // The search goes from storages to triple lists only; a list whose id has no storage goes
    // unnoticed.
    if (triples == storageTriplesM.end()) {
      reportA = errorText("fid file id missing in an internal map",
                          "<missingFidFile     id=\"" + wtidy::detail::xmlAttributeValue(id) + "\"/>");
      return false;
    }
    (info++)->triples = triples->second;
  }
  return true;
}

std::string GalleryStatusReport::storagesText(StorageCheck checkA, Infos* countsA) const {
  std::string text;
  std::size_t record = 0;
  for (const auto& [id, storage] : storagesM) {
    // A new string per storage keeps the text of one check out of the next storage's element.
    std::string part;
    (storage->*checkA)(part, countsA != nullptr ? &(*countsA)[record] : nullptr);
    text += "<storage id=\"" + wtidy::detail::xmlAttributeValue(id) + "\">\n" + part + "</storage>\n";
    ++record;
  }
  return text;
}

std::string GalleryStatusReport::memoryStagesText() const {
  // Without stages the result is empty, so level 2 then has no existenceBins element either.
  if (memoryStagesM.empty()) return {};
  if (memoryStagesM.size() > maxMaskBitsC) {
    kqxcp::throwError("galleryStatus - at most " + std::to_string(maxMaskBitsC) +
                          " memory stages can be reported, not " + std::to_string(memoryStagesM.size()),
                      revisionC);
  }
  std::string text;
  std::vector<BioMetricTriple> triples;
  std::map<KQuint64, KQuint128> masks;  // by transaction id
  for (const auto& [triple, stage] : memoryStagesM) {
    // Taken before the push, the size is the triple's position in the list, so bit i of a mask and
    // name i of bitOrder mean the same stage.
    const std::size_t bit = triples.size();
    text += stageText(triple, *stage);
    triples.push_back(triple);
    for (const GalleryEntry& entry : *stage->getGalleryEntries().entries) {
      // Several entries of one transaction in a stage set the same bit again, so the record still
      // counts once. Entries without metadata have no transaction id and appear in no bin.
      if (entry.metadataPtr != nullptr) setBit(masks[entry.metadataPtr->key().transactionId()], bit);
    }
  }
  Bins bins;
  // With transaction 7 in both of two stages and 8 and 9 only in the first, the result is bin11
  // with 1 record and bin10 with 2. A transaction gets a mask only when an entry is found, so
  // there is no bin of zeros.
  for (const auto& [transaction, mask] : masks) ++bins[mask];
  return text + existenceBinsText(triples, bins);
}

}  // namespace wtcva
