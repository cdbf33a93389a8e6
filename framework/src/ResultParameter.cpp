/*
 * Loads the score mapping and fusion settings from the configuration and answers lookups per
 * algorithm. A static table links each algorithm to configuration keys, and readFromCorvanaIni()
 * fills a value map and a handle map under those same keys. The lookups go from algorithm to table
 * row to key to map, so they give useful answers only after loading, and only for the data the
 * chosen mode has read. Handles from the score library are wrapped together with the function that
 * destroys them.
 */
#include "framework/ResultParameter.h"

#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "framework/ScoreLibrary.h"

#include <fstream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* multipassBlockC = "TEMPLATE_MATCHING_MULTIPASS";
constexpr const char* fusionBlockC = "TEMPLATE_MATCHING_MULTIPASS_FUSION";

using wtidy::Algorithm;
using Info = kqutl::CorvanaInformation;

// A file key of "" is a mapping slot that no key fills; null is no mapping.
struct AlgorithmEntry {
  // Key by which algorithmEntryOf() finds the row; the first row with a match wins.
  Algorithm algorithm;
  // Null means the algorithm has no scaling range. scoreRange() tests only this field, so
  // rangeHigh has to be set whenever this one is.
  const char* rangeLow;
  const char* rangeHigh;
  const char* plainFile;
  const char* normalisedFile;
  // A null weight key stands for the fixed weight 1 in fusionWeight(), for plain and normalised
  // scores alike.
  const char* plainWeight;
  const char* normalisedWeight;
  // Must not be null, since mappingErrorText() turns it into a std::string. Rows without a message
  // use "".
  const char* errorText;
};

// A key named here must also be in the list that loads it: scalingKeysC, logFarFileKeysC or
// weightKeysC. Otherwise the lookup misses, which gives a bound of 0, a null handle or a weight of
// 0. Rows may share keys: hgmPyr, hgmPyrByte, hgmPyrFloat and hgmPyrBit all take their plain
// weight from "HGMPyr2K", so changing that setting affects all four.
constexpr AlgorithmEntry entriesC[] = {
    {wtidy::hgm, "sMinHgm", "sMaxHgm", "HGM_logFarScoreMappingFile", "HGMsmw_logFarScoreMappingFile", "HGM2K",
     "HGM2Ksmw", "hgm(smw) score mapping error: "},
    {wtidy::fmf, "sMinFmf", "sMaxFmf", nullptr, nullptr, nullptr, nullptr, ""},
    {wtidy::dicar, "sMaxLfaIlmSb", "sMinLfaIlmSb", "DICAR_logFarScoreMappingFile", "DICAR_logFarScoreMappingFile",
     nullptr, nullptr, "dicar score mapping error: "},
    {wtidy::fHgm, "sMinFhgm", "sMaxFhgm", "", "", nullptr, nullptr, "fhgm score mapping error: "},
    {wtidy::sta, "sMinSta", "sMaxSta", "STA_logFarScoreMappingFile", "STA_logFarScoreMappingFile", "STA", "STA",
     "sta score mapping error: "},
    {wtidy::vfa, "sMinVfa", "sMaxVfa", "VFA_logFarScoreMappingFile", "VFA_logFarScoreMappingFile", "VFA", "VFA",
     "vfa score mapping error: "},
    {wtidy::lfa, "sMinLfa", "sMaxLfa", "LFA_logFarScoreMappingFile", "LFAg_logFarScoreMappingFile", "LFA", "LFAg",
     "lfa(g) score mapping error: "},
    {wtidy::lfaLowRes, "sMinLfaLowRes", "sMaxLfaLowRes", "LFALowRes_logFarScoreMappingFile",
     "LFAgLowRes_logFarScoreMappingFile", "LFALowRes", "LFAgLowRes", "lfaLowRes score mapping error: "},
    {wtidy::lfaIlmSb, "sMinLfaLowRes", "sMaxLfaLowRes", "LFAIlmSb_logFarScoreMappingFile",
     "LFAgIlmSb_logFarScoreMappingFile", "LFAIlmSb", "LFAgIlmSb", "lfaIlm score mapping error: "},
    {wtidy::hgmByte, "sMinHgmByte", "sMaxHgmByte", "HGMbyte_logFarScoreMappingFile",
     "HgmByteSmw_logFarScoreMappingFile", "HGM16K", "HGM16Ksmw", "hgm-byte(smw) score mapping error: "},
    {wtidy::vfa2, "sMinVfa2", "sMaxVfa2", "VFA2_logFarScoreMappingFile", "VFA2_logFarScoreMappingFile", "VFA2",
     "VFA2", "vfa2 score mapping error: "},
    {wtidy::hgmPyr, "sMinHgmPyr", "sMaxHgmPyr", "HgmPyr_logFarScoreMappingFile", "HgmPyrSmw_logFarScoreMappingFile",
     "HGMPyr2K", "HGMPyr2Ksmw", "hgmPyr(smw) score mapping error: "},
    {wtidy::vfa3, "sMinVfa3", "sMaxVfa3", "VFA3_logFarScoreMappingFile", "VFA3_logFarScoreMappingFile", "VFA3",
     "VFA3", "vfa3 score mapping error: "},
    {wtidy::hgmPyrByte, "sMinHgmPyrByte", "sMaxHgmPyrByte", "HgmPyrByte_logFarScoreMappingFile",
     "HgmPyrByteSmw_logFarScoreMappingFile", "HGMPyr2K", "HGMPyr2Ksmw", "hgmPyr-byte(smw) score mapping error: "},
    {wtidy::hgmPyrFloat, nullptr, nullptr, nullptr, nullptr, "HGMPyr2K", "HGMPyr2Ksmw", ""},
    {wtidy::hgmPyrBit, nullptr, nullptr, "HgmPyrBit_logFarScoreMappingFile", "HgmPyrBitSmw_logFarScoreMappingFile",
     "HGMPyr2K", "HGMPyr2Ksmw", "hgmPyr-bit(smw) score mapping error: "},
    {wtidy::l3Zud, nullptr, nullptr, "l3Zud_logFarScoreMappingFile", "l3ZudSmw_logFarScoreMappingFile", "L3Zud",
     "L3Zud", "l3zud (smw?) score mapping error: "},
    {wtidy::l1Zud, nullptr, nullptr, "l1Zud_logFarScoreMappingFile", "l1ZudSmw_logFarScoreMappingFile", "L1Zud",
     "L1Zud", "l1zud (smw?) score mapping error: "},
    {wtidy::l2Zud, nullptr, nullptr, "l2Zud_logFarScoreMappingFile", "l2ZudSmw_logFarScoreMappingFile", "L2Zud",
     "L2Zud", "l2zud (smw?) score mapping error: "},
    {wtidy::hgmPyrBitSmwSb, nullptr, nullptr, "HgmPyrBitSmw_logFarScoreMappingFile", nullptr, "HGMPyr2Ksmw", nullptr,
     "hgmPyr-bit(smw) score mapping error: "},
};

// Returns null for an algorithm without a row, so callers test the result before using it. The
// pointer refers to the static table and stays valid.
const AlgorithmEntry* algorithmEntryOf(Algorithm algorithmA) {
  for (const AlgorithmEntry& entry : entriesC) {
    if (entry.algorithm == algorithmA) return &entry;
  }
  return nullptr;
}

// Read in scaling mode only, as numbers from the multipass block.
constexpr const char* scalingKeysC[] = {
    "sMaxFhgm",      "sMinFhgm",      "sMaxHgm",        "sMinHgm",        "sMaxHgmByte",   "sMinHgmByte",
    "sMaxHgmPyr",    "sMinHgmPyr",    "sMaxHgmPyrByte", "sMinHgmPyrByte", "sMaxFmf",       "sMinFmf",
    "sMaxSta",       "sMinSta",       "sMaxVfa",        "sMinVfa",        "sMaxVfa2",      "sMinVfa2",
    "sMaxVfa3",      "sMinVfa3",      "sMaxLfa",        "sMinLfa",        "sMaxLfaLowRes", "sMinLfaLowRes",
    "sMaxLfaLowRes", "sMinLfaLowRes", "sMinLfaIlmSb",   "sMaxLfaIlmSb"};

// Read in logFar mode only. Each key has to name a file that can be opened, because one failure
// stops the whole loading with an exception.
constexpr const char* logFarFileKeysC[] = {
    "l1Zud_logFarScoreMappingFile",      "l1ZudSmw_logFarScoreMappingFile",   "l2Zud_logFarScoreMappingFile",
    "l2ZudSmw_logFarScoreMappingFile",   "l3Zud_logFarScoreMappingFile",      "l3ZudSmw_logFarScoreMappingFile",
    "HGM_logFarScoreMappingFile",        "HGMsmw_logFarScoreMappingFile",     "HGMbyte_logFarScoreMappingFile",
    "HgmByteSmw_logFarScoreMappingFile", "HgmPyr_logFarScoreMappingFile",     "HgmPyrSmw_logFarScoreMappingFile",
    "HgmPyrBit_logFarScoreMappingFile",  "HgmPyrBitSmw_logFarScoreMappingFile", "HgmPyrByte_logFarScoreMappingFile",
    "HgmPyrByteSmw_logFarScoreMappingFile", "VFA_logFarScoreMappingFile",   "VFA2_logFarScoreMappingFile",
    "VFA3_logFarScoreMappingFile",       "LFA_logFarScoreMappingFile",        "LFAg_logFarScoreMappingFile",
    "LFALowRes_logFarScoreMappingFile",  "LFAgLowRes_logFarScoreMappingFile", "LFAIlmSb_logFarScoreMappingFile",
    "LFAgIlmSb_logFarScoreMappingFile",  "STA_logFarScoreMappingFile",        "DICAR_logFarScoreMappingFile"};

// Weights are loaded together with the logFar files but come from the fusion block, not from the
// multipass block.
constexpr const char* weightKeysC[] = {"VFA",         "VFA2",      "VFA3",         "L1Zud",      "L2Zud",
                                       "L3Zud",       "HGM2K",     "HGM16Ksmw",    "HGM16K",     "HGMPyr2Ksmw",
                                       "HGMPyr2K",    "HGMPyr16Ksmw", "HGMPyr16K", "HGM2Ksmw",   "LFA",
                                       "LFAg",        "LFALowRes", "LFAgLowRes",   "LFAIlmSb",   "LFAgIlmSb",
                                       "STA"};

wtidy::ResultParameter::Handle fusionHandle() {
  void* handle = nullptr;
  fusionCreate(&handle, nullptr, 0);
  // Success is judged by the handle, not by a return code. Failure gives an empty Handle, which
  // the score code has to test for.
  if (handle == nullptr) return {};
  return wtidy::ResultParameter::Handle(handle, [](void* handleA) { fusionDestroy(handleA); });
}
}  // namespace

namespace wtidy {

ResultParameter::Handle createLogFarScoreMapHandle(const std::string& blockA, const std::string& keyA) {
  const std::string path = Info::getStdStringFromConfigFile(blockA, keyA);
  // Opening the file first turns a wrong path into an exception that names it, before the library
  // is called.
  if (!std::ifstream(path)) {
    kqxcp::throwError("Could not open logFar score mapping file: " + path, revisionC);
  }
  void* handle = nullptr;
  scoreMapCreateFromFile(&handle, path.c_str());
  // A file that opens but yields no map gives an empty Handle rather than an exception, so
  // logFarHandle() can return null for a key that was loaded.
  if (handle == nullptr) return {};
  return ResultParameter::Handle(handle, [](void* handleA) { scoreMapDestroy(handleA); });
}

ResultParameter::ResultParameter() = default;
ResultParameter::~ResultParameter() = default;

void ResultParameter::readFromCorvanaIni() {
  // Once loading has succeeded, further calls return at once, so later configuration changes are
  // not picked up by this object.
  if (isLoadedM) return;
  // The mode decides which data exist afterwards: scaling fills the ranges, logFar fills the
  // mapping handles and weights, and noMapping fills neither. Any other text throws.
  const std::string mode = Info::getStringFromConfigFile(multipassBlockC, "faceScoreMappingMode");
  if (mode == "scaling") {
    scoreMappingModeM = scaling;
    readScalingValues();
  } else if (mode == "logFar") {
    scoreMappingModeM = logFar;
    readLogFarValues();
  } else if (mode == "noMapping") {
    scoreMappingModeM = noMapping;
  } else {
    kqxcp::throwError("Unknown faceScoreMappingMode: " + mode, revisionC);
  }
  // Loaded in every mode, so the iris mapping file must be readable even with noMapping.
  irisLogFarHandleM = createLogFarScoreMapHandle("IRIS", "scoreMappingFile");
  irisFusionHandleM = fusionHandle();
  fingerFusionHandleM = fusionHandle();
  // Set last, so that an exception in any step above leaves the object unloaded and the next call
  // starts over.
  isLoadedM = true;
}

void ResultParameter::readScalingValues() {
  for (const char* key : scalingKeysC) valuesM[key] = Info::getFloatFromConfigFile(multipassBlockC, key);
}

void ResultParameter::readLogFarValues() {
  // The configuration key, not the file path, indexes the map, because the algorithm table refers
  // to mappings by key.
  for (const char* key : logFarFileKeysC) logFarHandlesM[key] = createLogFarScoreMapHandle(multipassBlockC, key);
  // Weights share valuesM with the scaling ranges; the two sets of keys have no name in common.
  for (const char* key : weightKeysC) valuesM[key] = Info::getFloatFromConfigFile(fusionBlockC, key);
}

bool ResultParameter::scoreRange(Algorithm algorithmA, float& lowA, float& highA) const {
  const AlgorithmEntry* entry = algorithmEntryOf(algorithmA);
  // On false both outputs keep the values the caller gave them.
  if (entry == nullptr || entry->rangeLow == nullptr) return false;
  const auto low = valuesM.find(entry->rangeLow);
  const auto high = valuesM.find(entry->rangeHigh);
  // True means that the algorithm has a range in the table, not that it was loaded. A bound that
  // was not read comes back as 0.
  lowA = low != valuesM.end() ? low->second : 0.0f;
  highA = high != valuesM.end() ? high->second : 0.0f;
  return true;
}

// Looks only at the table, so the answer does not depend on the mode or on loading. Whether a
// usable mapping exists is shown by logFarHandle().
bool ResultParameter::hasLogFarMapping(Algorithm algorithmA, bool normalisedA) const {
  const AlgorithmEntry* entry = algorithmEntryOf(algorithmA);
  return entry != nullptr && (normalisedA ? entry->normalisedFile : entry->plainFile) != nullptr;
}

void* ResultParameter::logFarHandle(Algorithm algorithmA, bool normalisedA) const {
  const AlgorithmEntry* entry = algorithmEntryOf(algorithmA);
  if (entry == nullptr) return nullptr;
  const char* key = normalisedA ? entry->normalisedFile : entry->plainFile;
  if (key == nullptr) return nullptr;
  const auto found = logFarHandlesM.find(key);
  // The raw pointer stays owned by the map entry, so the caller must not destroy it or use it
  // beyond the life of that entry.
  return found != logFarHandlesM.end() ? found->second.get() : nullptr;
}

std::string ResultParameter::mappingErrorText(Algorithm algorithmA) {
  const AlgorithmEntry* entry = algorithmEntryOf(algorithmA);
  // An algorithm without a row gives an empty text, just like a row without a message.
  return entry != nullptr ? entry->errorText : "";
}

bool ResultParameter::hasFusionWeight(Algorithm algorithmA, bool normalisedA) {
  // The one excluded pair matches the null normalised weight in the table row of hgmPyrBitSmwSb.
  return !(algorithmA == hgmPyrBitSmwSb && normalisedA);
}

bool ResultParameter::supportsLogFar(Algorithm algorithmA, bool normalisedA) {
  // Both exclusions match null file keys in the table. Algorithms without a row still give true
  // here, whereas hasLogFarMapping() gives false for them.
  return algorithmA != fmf && !(algorithmA == hgmPyrBitSmwSb && normalisedA);
}

// Two fallbacks differ on purpose of meaning: no row or no weight key gives the neutral 1, while a
// key whose value was not loaded gives 0. So fmf gets 1 in any mode, and hgm, whose plain key is
// "HGM2K", gets 0 until the weights have been read.
float ResultParameter::fusionWeight(Algorithm algorithmA, bool normalisedA) const {
  const AlgorithmEntry* entry = algorithmEntryOf(algorithmA);
  if (entry == nullptr) return 1.0f;
  const char* key = normalisedA ? entry->normalisedWeight : entry->plainWeight;
  if (key == nullptr) return 1.0f;
  const auto found = valuesM.find(key);
  return found != valuesM.end() ? found->second : 0.0f;
}

}  // namespace wtidy
