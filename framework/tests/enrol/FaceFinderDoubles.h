// Recording doubles of the face engine's finders for the eye locator and
// pose transformer tests: every setting a finder receives, and the faces it
// is told to report.
#pragma once

#include "framework/VoltraFaceFinder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace enroltest {

// Every call a finder double received, per finder in creation order.
struct FinderRecord {
  std::vector<std::string> calls;
  bool destroyed = false;
};

class RecordingFinder : public wtcva::VoltraFaceFinder {
public:
  RecordingFinder(FinderRecord& recordA, int settingCodeA) : recordM(recordA), settingCodeM(settingCodeA) {}
  ~RecordingFinder() override { recordM.destroyed = true; }
  int SetMode(int modeA) override {
    recordM.calls.push_back("mode " + std::to_string(modeA));
    return 0;
  }
  int SetSetting(int idA, int valueA) override {
    recordM.calls.push_back(std::to_string(idA) + "=" + std::to_string(valueA));
    return settingCodeM;
  }
  int FindFaces(const unsigned char*, int, int, int, int& countA) override {
    countA = int(faces.size());
    return findCodeM;
  }
  int GetLandmark(int faceA, int landmarkA, wtcva::VoltraPoint& pointA) override {
    pointA = landmarkA == 0 ? faces[faceA].first : faces[faceA].second;
    return 0;
  }
  float GetFaceFindingScore(int) override { return 250.0f; }

  std::vector<std::pair<wtcva::VoltraPoint, wtcva::VoltraPoint>> faces;
  int findCodeM = 0;

private:
  FinderRecord& recordM;
  int settingCodeM;
};

// Installs a maker of recording finders for one test.
struct FinderDoubles {
  explicit FinderDoubles(int createCodeA = 0, int settingCodeA = 0) {
    wtcva::setVoltraFaceFinderMaker([this, createCodeA, settingCodeA](int& codeA) {
      codeA = createCodeA;
      if (createCodeA != 0) return std::unique_ptr<wtcva::VoltraFaceFinder>();
      records.emplace_back(new FinderRecord);
      auto finder = std::make_unique<RecordingFinder>(*records.back(), settingCodeA);
      finders.push_back(finder.get());
      return std::unique_ptr<wtcva::VoltraFaceFinder>(std::move(finder));
    });
  }
  ~FinderDoubles() { wtcva::setVoltraFaceFinderMaker(nullptr); }
  std::vector<std::unique_ptr<FinderRecord>> records;
  std::vector<RecordingFinder*> finders;
};

}  // namespace enroltest
