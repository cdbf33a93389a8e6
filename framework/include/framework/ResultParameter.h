// What the result tree needs to map raw comparison scores and fuse them:
// the face score mapping mode, a linear range per face algorithm (scaling),
// a logFar mapping handle per algorithm variant and a fusion weight per face
// algorithm variant (logFar), the iris mapping and the iris and fingerprint
// fusion handles. Loaded once from the framework configuration.
// Copies share the handles; the last copy releases them. Not locked: one
// instance serves one thread at a time (fusing sets the iris handle's factor).
#pragma once

#include "framework/Types.h"

#include <map>
#include <memory>
#include <string>

namespace wtidy {

enum ScoreMappingMode { scaling = 1, logFar = 2, noMapping = 3 };

class ResultParameter {
public:
  using Handle = std::shared_ptr<void>;

  ResultParameter();
  ~ResultParameter();
  ResultParameter(const ResultParameter&) = default;
  ResultParameter& operator=(const ResultParameter&) = default;

  // Reads everything the configured mode needs; does nothing once loaded.
  void readFromCorvanaIni();
  bool isLoaded() const { return isLoadedM; }
  // 0 until loaded, which the score operations treat like noMapping.
  int scoreMappingMode() const { return scoreMappingModeM; }

  // The scaling range of the algorithm: false when it has none.
  bool scoreRange(Algorithm algorithmA, float& lowA, float& highA) const;
  // Whether the algorithm maps through a logFar handle at all (its handle may
  // still be null), and that handle.
  bool hasLogFarMapping(Algorithm algorithmA, bool normalisedA) const;
  void* logFarHandle(Algorithm algorithmA, bool normalisedA) const;
  // The error text prefix of the algorithm's mapping, empty when it has none.
  static std::string mappingErrorText(Algorithm algorithmA);
  // The face fusion weight; 1.0 for algorithms without a weight key.
  // REQUIRES: hasFusionWeight(algorithmA, normalisedA).
  float fusionWeight(Algorithm algorithmA, bool normalisedA) const;
  // False only for a combination that has no weight at all.
  static bool hasFusionWeight(Algorithm algorithmA, bool normalisedA);
  // False only for a combination whose logFar mapping is not supported.
  static bool supportsLogFar(Algorithm algorithmA, bool normalisedA);

  void* irisLogFarHandle() const { return irisLogFarHandleM.get(); }
  void* irisFusionHandle() const { return irisFusionHandleM.get(); }
  void* fingerFusionHandle() const { return fingerFusionHandleM.get(); }

private:
  void readScalingValues();
  void readLogFarValues();

  int scoreMappingModeM = 0;
  std::map<std::string, float> valuesM;
  std::map<std::string, Handle> logFarHandlesM;
  Handle irisLogFarHandleM;
  Handle irisFusionHandleM;
  Handle fingerFusionHandleM;
  bool isLoadedM = false;
};

// A logFar mapping handle from the file that the configuration key names.
ResultParameter::Handle createLogFarScoreMapHandle(const std::string& blockA, const std::string& keyA);

}  // namespace wtidy
