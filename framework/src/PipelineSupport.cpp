/*
 * Supports an identification pipeline around its stages: it sets up which records a search may
 * visit, adds up the performance figures and writes them as XML. The restriction is applied to the
 * metadata container and the configuration before the stages run. Stage and overall times then
 * accumulate in the PerfLogEntry elements of a slot, from which the log file is written. A failing
 * stage is logged here rather than passed on.
 */
#include "PipelineSupport.h"

#include "DumpLines.h"
#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/ProbeDescriptor.h"
#include "framework/UniqueMetadataContainer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using namespace wtcva;
using wtidy::Types;

void setTexts(PerfLogEntry& entryA, const std::string& modalityA, const std::string& instanceA,
              const std::string& algorithmA) {
  entryA.modality = modalityA;
  entryA.instance = instanceA;
  entryA.algorithm = algorithmA;
}

// Times below 0.0001 s are written as 0.00001.
std::string timeText(double secondsA) {
  // Zero and negative times take this path as well.
  if (secondsA < 0.0001) return "0.00001";
  std::ostringstream text;
  text << secondsA;
  return text.str();
}

// sumStageTime is written as it is, without the lower bound that timeText gives the other times.
void writePerfElement(std::ostream& outA, const PerfLogEntry& entryA) {
  outA << "<perf\n"
       << "\t modality           =   \"" << entryA.modality << "\"\n"
       << "\t instance           =   \"" << entryA.instance << "\"\n"
       << "\t algorithm          =   \"" << entryA.algorithm << "\"\n"
       << "\t threads            =   \"" << entryA.threads << "\"\n"
       << "\t probeCount         =   \"" << entryA.probeCount << "\"\n"
       << "\t sumGallerySize     =   \"" << entryA.sumGallerySize << "\"\n"
       << "\t sumBundleCount     =   \"" << entryA.sumBundleCount << "\"\n"
       << "\t sumReloadSize\t     =   \"" << entryA.sumReloadSize << "\"\n"
       << "\t sumReloadTime\t     =   \"" << timeText(entryA.sumReloadTime) << "\"\n"
       << "\t sumIdentifyTime    =   \"" << timeText(entryA.sumIdentifyTime) << "\"\n"
       << "\t sumNormalizationTime    =   \"" << timeText(entryA.sumNormalizationTime) << "\"\n"
       << "\t sumOverheadTime    =   \"" << timeText(entryA.sumOverheadTime) << "\"\n"
       << "\t sumStageTime\t\t\t\t=   \"" << entryA.sumStageTime << "\"\n"
       << "\t >\n</perf>\n";
}

}  // namespace

namespace wtcva::detail {

// Marks the records a search may visit in slotA and passes the descriptor's settings to configA.
// The query comes before the person list and that before the transaction list: the first one
// present is used and the others are ignored. A null descriptor leaves configA as it was.
void applySearchRestriction(const wtidy::ProbeDescriptor* descriptorA, unsigned threadsA, unsigned slotA,
                            wtidy::UniqueMetadataContainer& metadataA, MultipassConfig& configA) {
  // A stage clears the marks of the records it visits only, so a record that
  // no stage of the last identification reached (no template for the stages
  // that ran) still holds its mark, whatever the slot. A query relabels every
  // record; anything else starts from no record marked, one pass over the
  // records, as the first stage visits every gallery entry anyway.
  const bool query = descriptorA != nullptr && descriptorA->query() != nullptr;
  if (!query) metadataA.setAllSelected(slotA, false);
  // Stays -1 unless a query or a list has marked records; with marks it becomes 1.
  KQint32 mask = -1;
  if (descriptorA != nullptr) {
    if (query) {
      metadataA.processQueryLanguage(slotA, descriptorA->query(), threadsA, 0);
      mask = 1;
    } else if (!descriptorA->personIds.empty()) {
      metadataA.selectByPersonList(slotA, descriptorA->personIds, descriptorA->listType);
      mask = 1;
    } else if (!descriptorA->transactionIds.empty()) {
      metadataA.selectByTransactionList(slotA, descriptorA->transactionIds, descriptorA->listType);
      mask = 1;
    }
    if (!descriptorA->sampleDescriptors().empty()) {
      // The configuration receives plain pointers while the descriptor keeps the samples, so the
      // descriptor must live as long as configA uses them. With no samples in the descriptor, the
      // earlier entries of configA stay.
      configA.sampleDescriptors.clear();
      for (const auto& [key, sample] : descriptorA->sampleDescriptors()) configA.sampleDescriptors[key] = sample.get();
    }
    configA.missAnalysis = descriptorA->missAnalysis;
    configA.missAnalysisPersonId = descriptorA->missAnalysisPersonId;
  }
  metadataA.setUsePersonMask(slotA, mask);
}

// Adds one filtering run to the entry. Time, records and probe count accumulate, whereas
// normalization and overhead are set to zero.
void recordQueryFiltering(PerfLogEntry& entryA, double secondsA, std::size_t recordsA, unsigned threadsA) {
  entryA.sumIdentifyTime += secondsA;
  entryA.sumGallerySize += recordsA;
  entryA.sumNormalizationTime = 0.0;
  entryA.sumOverheadTime = 0.0;
  entryA.threads = threadsA;
  setTexts(entryA, "All", "-", "QueryFiltering");
  entryA.probeCount += 1;
}

// Returns null when the configuration holds no descriptor for this instance and sample id, so
// callers must test the result.
const wtidy::ProbeSampleDescriptor* sampleDescriptor(const MultipassConfig& configA, wtidy::Instance instanceA,
                                                     KQuint128 sampleIdA) {
  if (configA.sampleDescriptors.empty()) return nullptr;
  const auto found = configA.sampleDescriptors.find({instanceA, sampleIdA});
  return found != configA.sampleDescriptors.end() ? found->second : nullptr;
}

// Puts each stage text on its own line behind a tab, in the order given. The texts are inserted
// unescaped and so must already be fit for XML.
std::string missAnalysisText(KQuint64 personIdA, const std::vector<std::string>& stageTextsA) {
  std::string text = "<missAnalysisResult personId = \"" + std::to_string(personIdA) + "\">\n";
  for (const std::string& stageText : stageTextsA) text += "\t" + stageText + "\n";
  return text + "</missAnalysisResult>\n";
}

void setStageTexts(PerfLogEntry& entryA, const MultipassConfig::Matchmode& stageA) {
  setTexts(entryA, Types::modality2Text(stageA.modality), Types::instance2Text(stageA.instance),
           Types::algorithm2Text(stageA.algorithm));
}

// Adds one stage run to its entry. The number compared counts both as gallery size and as reload
// size, while threads and texts take the values of the latest run.
void recordStage(PerfLogEntry& entryA, const MultipassConfig::Matchmode& stageA, const StageTimes& timesA) {
  entryA.sumGallerySize += timesA.compared;
  entryA.sumIdentifyTime += timesA.identify;
  entryA.sumReloadTime += timesA.reload;
  entryA.sumReloadSize += timesA.compared;
  entryA.sumNormalizationTime += timesA.normalisation;
  // Overhead is what remains of the stage time: 2.0 s with 1.2 s identifying, 0.3 s normalising
  // and 0.4 s reloading leaves 0.1 s.
  entryA.sumOverheadTime += timesA.stage - timesA.identify - timesA.normalisation - timesA.reload;
  entryA.threads = timesA.threads;
  setStageTexts(entryA, stageA);
  entryA.probeCount += 1;
}

// Adds a whole identification to the last entry of the slot. perfEntries must hold at least two
// elements, as element 1 is read as well.
void recordOverall(ThreadStruct& slotA, const MultipassConfig::Matchmode& firstStageA, double totalA,
                   double fusionA) {
  PerfLogEntry& overall = slotA.perfEntries.back();
  // Fusion is part of the total and is booked as normalization: 2.0 s with 0.5 s of fusion adds
  // 1.5 s here.
  overall.sumIdentifyTime += totalA - fusionA;
  overall.sumNormalizationTime += fusionA;
  overall.sumStageTime += totalA;
  setTexts(overall, Types::modality2Text(firstStageA.modality), Types::instance2Text(firstStageA.instance), "Overall");
  // Assigned rather than added, because the figure in element 1 is itself a running sum.
  overall.sumGallerySize = slotA.perfEntries[1].sumGallerySize;
  overall.probeCount += 1;
}

// The log is optional: without WTRN_COMMON_DIR or a file that can be opened, the function returns
// without a message.
void writePerformanceLog(const ThreadStruct& slotA, const MultipassConfig::Matchmode& firstStageA,
                         const std::string& pipelineIdA, const std::string& settingsA) {
  const char* common = std::getenv("WTRN_COMMON_DIR");
  if (common == nullptr) return;
  const std::string path = std::string(common) + "/logs/" + "cvb.matchingPerformance" + "." +
                           Types::modality2Text(firstStageA.modality) + "." +
                           std::to_string(kqutl::CorvanaInformation::currentProcessId()) + "." + slotA.perflogFileName +
                           "_p0" + std::to_string(slotA.index) + ".xml";
  // Truncates, so a later call with the same path replaces the file; as the entries hold running
  // sums, the new one covers the earlier runs too.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n"
      << "<?xml-stylesheet type=\"text/xsl\" href=\"cvb.style.matchingPerformance.xsl\"?>\n\n";
  if (!out.good()) return;
  out << "<perfLog>\n";
  for (const PerfLogEntry& entry : slotA.perfEntries) writePerfElement(out, entry);
  // The pipeline id is escaped, but settingsA is written as it is and must already be well-formed
  // XML.
  out << "<settings>\n\t<pipelineId>" << wtidy::detail::xmlAttributeValue(pipelineIdA) << "</pipelineId>\n"
      << settingsA << "\n</settings>\n</perfLog>\n";
}

// Runs identifyA and lets no exception out, so the caller goes on after a failed stage. The log is
// the sole sign of the failure, as nothing is returned.
void identifyReportingFailure(const std::string& tripleTextA, const std::function<void()>& identifyA) {
  try {
    identifyA();
  } catch (const kqxcp::Exception& exceptionA) {
    // The message may be null, and streaming a null char pointer is undefined, hence the empty
    // text instead.
    kqntc::error << "Catched kqxcp::Exception: in performStage:" << tripleTextA << "\n"
                 << (exceptionA.getMessage() ? exceptionA.getMessage() : "") << kqntc::notify;
  } catch (...) {
    kqntc::error << "Catched unknown exception in performStage:" << tripleTextA << kqntc::notify;
  }
}

}  // namespace wtcva::detail
