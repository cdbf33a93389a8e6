// Records of the MEDS booking photos made by a multibiometric generator
// (face, frontal; the generator's algorithms and eyes), with each photo's
// subject. Person id and sample id (0, id) run from 1 in photo order.
#pragma once

#include "framework/IdRecordImp.h"
#include "framework/MultibiometricTemplateGenerator.h"

#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "CvaImage/Geometry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "platform/testsupport.h"

namespace enroltest {

// FACE_VERIFY_FULL=1 asks for every photo and the full pair sets.
inline bool fullRun() {
  const char* full = std::getenv("FACE_VERIFY_FULL");
  return full != nullptr && std::string(full) == "1";
}

struct MedsRecords {
  std::vector<std::unique_ptr<wtidy::IdRecordImp>> records;
  std::vector<std::string> subjects;
  std::vector<std::string> paths;  // the photo of each record
  unsigned files = 0;             // photos read
};

// The frontal photos of the set's images.csv, in file-name order.
inline std::vector<std::filesystem::path> medsFrontalPhotos() {
  namespace fs = std::filesystem;
  const fs::path folder = platform::testsupport::sampleData("face/meds_ii");
  std::ifstream list(folder / "images.csv");
  std::vector<fs::path> files;
  std::string line;
  while (std::getline(list, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 8 && line.compare(line.size() - 8, 8, ",frontal") == 0)
      files.push_back(folder / line.substr(0, line.find(',')));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// limitA: the first photos in file-name order (0: all).
inline MedsRecords medsRecords(wtcva::MultibiometricTemplateGenerator& generatorA, std::size_t limitA) {
  namespace fs = std::filesystem;
  const fs::path folder = platform::testsupport::sampleData("face/meds_ii");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".jpg") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (limitA != 0 && files.size() > limitA) files.resize(limitA);
  MedsRecords out;
  out.files = unsigned(files.size());
  for (const fs::path& file : files) {
    const std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(file.string()));
    wtcva::MBTG_InputStruct input;
    input.modalityM = wtidy::face;
    input.instanceM = wtidy::faceFrontal;
    input.imagePtrM = image.get();
    input.templateCreationTypeM = wtcva::TemplateCreationTypeGalleryAndProbe;
    input.sampleIdM = KQuint128(0, out.records.size() + 1);  // the person id below
    auto record = std::make_unique<wtidy::IdRecordImp>();
    const std::string failure = generatorA.createTemplate(input, *record);
    delete input.foundLandmarksPtrM;
    delete input.qualityResultPtrM;
    if (!failure.empty()) continue;
    record->setIdRecordKey(wtidy::IdRecordKey(out.records.size() + 1, 1));
    out.records.push_back(std::move(record));
    out.subjects.push_back(file.filename().string().substr(0, 4));
    out.paths.push_back(file.string());
  }
  return out;
}

}  // namespace enroltest
