// Seeded synthetic face populations for the adaptation tests: raw float
// graphs of 169 nodes x 48 values with correlated, positive features, and
// identity records that carry them as face template blocks.
#pragma once

#include "ChannelCapture.h"
#include "SyntheticFaceGraphs.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/Types.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace adapt_test {

inline std::vector<unsigned char> bytesOf(const std::vector<float>& valuesA) {
  std::vector<unsigned char> bytes(valuesA.size() * 4);
  std::memcpy(bytes.data(), valuesA.data(), bytes.size());
  return bytes;
}

inline void appendFloats(const std::string& fileA, const std::vector<float>& valuesA) {
  std::ofstream out(fileA, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(valuesA.data()), std::streamsize(valuesA.size() * 4));
}

inline std::unique_ptr<wtidy::TemplateBlockImp> block(wtidy::Algorithm algorithmA,
                                                      const std::vector<unsigned char>& galleryA) {
  std::unique_ptr<wtidy::TemplateBlockImp> result(wtidy::TemplateBlockImp::createTemplateBlock(algorithmA));
  result->setData(nullptr, 0, galleryA.data(), unsigned(galleryA.size()), true);
  return result;
}

// A record whose face/faceFrontal sample 0 holds one block per given algorithm.
inline wtidy::IdRecordImp faceRecord(const std::vector<std::pair<wtidy::Algorithm, std::vector<unsigned char>>>& blocksA,
                                     unsigned sampleA = 1) {
  wtidy::IdRecordImp record;
  for (const auto& [algorithm, gallery] : blocksA)
    record.addTemplateBlock(block(algorithm, gallery).release(), wtidy::face, wtidy::faceFrontal, {0, sampleA});
  return record;
}

// The message of the framework exception callA throws, without the
// function and source it names; "<no exception>" when it returns.
inline std::string messageOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& error) {
    const std::string text = error.getMessage() != nullptr ? error.getMessage() : "";
    return text.substr(0, text.rfind("\nin "));
  }
  return "<no exception>";
}

// What callA reports on the log channels and standard error.
inline std::string stdoutOf(const std::function<void()>& callA) { return fixtures::reportOf(callA); }

// True when textA begins with prefixA.
inline bool startsWith(const std::string& textA, const std::string& prefixA) { return textA.rfind(prefixA, 0) == 0; }

inline std::string pythonCommand() {
  const char* python = std::getenv("ADAPT_PYTHON");
  return python != nullptr ? python : "/usr/bin/python3";
}

inline bool havePython() {
  return std::system((pythonCommand() + " -c 'import numpy, scipy' 2>/dev/null").c_str()) == 0;
}

// The adaptation block with every key; valuesA overrides some of them.
inline std::string adaptationBlock(const std::map<std::string, int>& valuesA = {}, const std::string& leaveOutA = "") {
  static const char* const keys[] = {
      "doSfmHgm",     "doSfmFastHgm",   "doSfmDicar",     "doHgmS",       "doHgmR",          "doFastHgmS",
      "doFastHgmR",   "doDicarS",       "doDicarR",       "doPsmHgm",     "doPsmFastHgm",    "doPsmDicar",
      "doPmnHgm",     "doPmnFastHgm",   "doPmnDicar",     "doHgmPyr",     "nHgmPsmEigenVecs", "nHgmPsmNodes",
      "nFastHgmPsmEigenVecs", "nFastHgmPsmNodes", "nDicarPsmEigenVecs", "nDicarPsmNodes", "nSfmBins", "hgmS1",
      "hgmS2",        "hgmR1",          "hgmR2",          "fhgmS1",       "fhgmS2",          "fhgmR1",
      "fhgmR2",       "dicarS1",        "dicarS2",        "dicarR1",      "dicarR2",         "eigenValueThreshold",
      "fc",           "fcExpansionLength", "pmnDataTypeHgm", "pmnDataTypeFastHgm", "pmnDataTypeDicar"};
  std::string block = "[ADAPTATION]\n";
  int next = 100;
  for (const char* key : keys) {
    if (key == leaveOutA) continue;
    const auto found = valuesA.find(key);
    block += std::string(key) + "=" + std::to_string(found != valuesA.end() ? found->second : next++) + "\n";
  }
  return block;
}

}  // namespace adapt_test
