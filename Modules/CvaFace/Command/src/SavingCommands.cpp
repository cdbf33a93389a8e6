#include "Command/SavingCommands.h"

#include "Command/CmdUtilities.h"
#include "Command/CommandData.h"
#include "Command/ImageStruct.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"

#include "core/Exception.h"
#include "core/FilePath.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <unistd.h>

namespace kqcmd {
namespace {

// The format keys of saveImage; "ppn" is PPM.
const std::map<std::string, int>& imageTypes() {
  static const std::map<std::string, int> typesS = {{"jpg", 0}, {"pgm", 1}, {"ppn", 2}, {"pnm", 3}, {"tif", 4},
                                                    {"png", 5}, {"bmp", 6}, {"gif", 7}, {"jp2", 8}};
  return typesS;
}

// The last file name composed by any saveImage command and its repeats.
struct LastImageName {
  std::mutex lock;
  std::string name;
  unsigned repeats = 0;
};

LastImageName& lastImageName() {
  static LastImageName lastS;
  return lastS;
}

std::string zeroPadded(std::uint64_t valueA, std::size_t digitsA) {
  std::string text = std::to_string(valueA);
  if (text.size() < digitsA) text.insert(0, digitsA - text.size(), '0');
  return text;
}

// Opens the file for appending below the result directory.
std::ofstream openForAppending(CommandData& dataA, const std::string& fileNameA) {
  kqutl::FilePath* result = dataA.getResultPath();
  result->setRelativePath("");
  return std::ofstream(result->completePath() + fileNameA, std::ios::binary | std::ios::app);
}

std::string exceptionText(const kqxcp::Exception& exceptionA) {
  return exceptionA.getMessage() == nullptr ? std::string() : std::string(exceptionA.getMessage());
}

// Reports what execute threw on the error channel and throws it on.
template <class Action>
float reportAndRethrow(const char* commandA, Action actionA) {
  try {
    return actionA();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << commandA << "::execute() : " << "\nkqxcp::Exception caught!\n\n" << exceptionText(e)
                 << kqntc::notify;
    throw;
  } catch (...) {
    kqntc::error << commandA << "::execute() : " << "\nunknown exception caught!\n" << kqntc::notify;
    throw;
  }
}

}  // namespace

namespace saving {

std::string computerName() {
  if (const char* name = std::getenv("Computername")) return name;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return "";
  return host;
}

std::string generatedName(std::uint64_t counterA) {
  return computerName() + "_" + zeroPadded(std::uint64_t(getpid()), 5) + "_" + zeroPadded(counterA, 9);
}

std::uint64_t nextGeneratedNumber() {
  static std::atomic<std::uint64_t> counterS{0};
  return counterS.fetch_add(1);
}

std::string entryBaseName(CommandData& dataA, const std::string& byImageIdA) {
  const ImageStruct* entry = dataA.getConstImageMapById(byImageIdA);
  if (!entry->imageName().empty()) return dataA.removeFileExtension(dataA.removePath(entry->imageName()));
  return std::to_string(entry->imageId());
}

std::string imageBaseName(CommandData& dataA, const std::string& byImageIdA) {
  const ImageStruct* entry = dataA.getConstImageMapById(byImageIdA);
  std::string name = entry->imageName();
  if (name.empty()) name = entry->constImage()->name();
  if (name.empty()) name = std::to_string(entry->imageId());
  return dataA.removeFileExtension(dataA.removePath(name));
}

}  // namespace saving

// SaveObject ------------------------------------------------------------------

SaveObject::SaveObject(CommandData* dataA) : Command(dataA), baseAttributesM{"byImageId", "path"} {}

void SaveObject::init(const char** attributesA) {
  std::string error;
  std::string path;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "byImageId") byImageIdM = a[1];
    if (name == "path") path = dataM->stringToPath(a[1], error);
  }
  completePathM = dataM->savingFolder(path);
  std::ignore = kqutl::FilePath::mkdir(completePathM);  // a missing folder makes the write fail, which execute reports
  if (byImageIdM.empty()) error += "\tbyImageId unspecified.\n";
  if (!error.empty()) dataM->addErrorString("SaveMatrix::init(...)\n\terror message    :\n" + error);
}

std::string SaveObject::baseName() const { return saving::entryBaseName(*dataM, byImageIdM); }

bool SaveObject::isBaseAttribute(const std::string& nameA) const {
  for (const std::string& name : baseAttributesM) {
    if (name == nameA) return true;
  }
  return false;
}

// SaveFacialFeaturePoints -------------------------------------------------------

void SaveFacialFeaturePoints::init(const char** attributesA) {
  std::string error;
  std::vector<std::string> names;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    const std::string value = a[1];
    if (name == "debug") {
      debugM = dataM->stringToBool(a[1], error);
    } else if (name == "byImageId") {
      byImageIdM = value;
    } else if (name == "filename") {
      fileNameM = value;
    } else if (name == "facialFeaturePointsId") {
      facialFeaturePointsIdM = value;
    } else if (name == "pointsToSave") {
      names = kqutl::separateString(value, ",");
      for (const std::string& point : names) {
        const int index = stringToFfptsPointIndex(point, error);
        if (index >= 0) pointsToSaveM.push_back(index);
      }
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (facialFeaturePointsIdM.empty()) error += "\tfacialFeaturePointsId unspecified.\n";
  if (fileNameM.empty()) error += "\tfilename unspecified.\n";
  if (pointsToSaveM.empty()) error += "\tno valid pointsToSave specified.\n";
  if (byImageIdM.empty()) error += "\tbyImageId unspecified.\n";
  if (!error.empty()) {
    dataM->addErrorString("SaveFacialFeaturePoints::init(...)\n\terror message    :\n" + error);
    return;
  }
  std::ofstream out = openForAppending(*dataM, fileNameM);
  if (!out) {
    throwError("SaveFacialFeaturePoints::execute():\ncan't open file " + fileNameM + "\n", nullptr);
  }
  out << "imageId";
  for (const std::string& name : names) out << "," << name << ".x," << name << ".y";
  out << "\n";
}

float SaveFacialFeaturePoints::execute() {
  return reportAndRethrow("SaveFacialFeaturePoints", [this] {
    const wtimg::FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(facialFeaturePointsIdM);
    dataM->getImageMapById(byImageIdM);
    for (const int index : pointsToSaveM) {
      if (!points->isValid(index)) {
        throwError("SaveFacialFeaturePoints::execute():\nfacialFeaturePointsId: " + facialFeaturePointsIdM +
                       "\nAt least one point of selected points to save (" + std::to_string(index) + ") not defined.\n",
                   nullptr);
      }
    }
    const std::string base = saving::entryBaseName(*dataM, byImageIdM);
    std::ofstream out = openForAppending(*dataM, fileNameM);
    if (!out) {
      throwError("SaveFacialFeaturePoints::execute():\ncan't open file " + fileNameM + "\n", nullptr);
    }
    out << base;
    for (const int index : pointsToSaveM) out << "," << points->point(index).x << "," << points->point(index).y;
    out << "\n";
    return 1.0f;
  });
}

// SaveRoi -----------------------------------------------------------------------

void SaveRoi::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "debug") {
      debugM = dataM->stringToBool(a[1], error);
    } else if (name == "byImageId") {
      byImageIdM = a[1];
    } else if (name == "filename") {
      fileNameM = a[1];
    } else if (name == "roiId") {
      roiIdM = a[1];
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (roiIdM.empty()) error += "\troiId unspecified.\n";
  if (fileNameM.empty()) error += "\tfilename unspecified.\n";
  if (byImageIdM.empty()) error += "\tbyImageId unspecified.\n";
  if (!error.empty()) {
    dataM->addErrorString("SaveRoi::init(...)\n\terror message    :\n" + error);
    return;
  }
  std::ofstream out = openForAppending(*dataM, fileNameM);
  if (!out) throwError("SaveRoi::execute():\ncan't open file " + fileNameM + "\n", nullptr);
  out << "imageId,left,top,width,height\n";
}

float SaveRoi::execute() {
  return reportAndRethrow("SaveRoi", [this] {
    const wtimg::Roi roi = *dataM->getRoiById(roiIdM);
    const std::string base = saving::entryBaseName(*dataM, byImageIdM);
    std::ofstream out = openForAppending(*dataM, fileNameM);
    if (!out) throwError("SaveRoi::execute():\ncan't open file " + fileNameM + "\n", nullptr);
    out << base << "," << roi.left() << "," << roi.top() << "," << roi.width() << "," << roi.height() << "\n";
    return 1.0f;
  });
}

// SaveImage ---------------------------------------------------------------------

int SaveImage::formatCode(const std::string& typeA) {
  const auto found = imageTypes().find(typeA);
  return found == imageTypes().end() ? -1 : found->second;
}

void SaveImage::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "imageId") {
      imageIdM = a[1];
    } else if (name == "byImageId") {
      byImageIdM = a[1];
    } else if (name == "prefix") {
      prefixM = a[1];
    } else if (name == "imageType") {
      imageTypeM = a[1];
    } else if (name == "path") {
      pathM = dataM->stringToPath(a[1], error);
    } else if (name == "debug") {
      debugM = dataM->stringToBool(a[1], error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (imageIdM.empty()) error += "\tParameter 'imageId' not specified.\n";
  if (pathM.empty()) error += "\tParameter 'path' not specified.\n";
  if (imageTypeM.empty()) error += "\tParameter 'imageType' not specified.\n";
  formatM = formatCode(imageTypeM);
  if (formatM < 0) {
    error += "\tParameter 'imageType' not supported : " + imageTypeM + "\nSupported Types are : \n";
    for (const auto& type : imageTypes()) error += type.first + ", ";
  }
  if (!error.empty()) dataM->addErrorString("SaveImage::init(...)\n\terror message    :\n" + error);
  std::ignore = kqutl::FilePath::mkdir(dataM->savingFolder(pathM));  // a missing folder fails execute
}

std::string SaveImage::fileName() {
  if (byImageIdM.empty()) {
    return dataM->savingFolder(pathM) + saving::generatedName(saving::nextGeneratedNumber()) + "." + imageTypeM;
  }
  const std::string base = saving::imageBaseName(*dataM, byImageIdM);
  if (debugM) kqntc::debug << "iFilenameL : " << base << kqntc::notify;
  const std::string prefix = prefixM.empty() ? std::string() : dataM->checkEnvironment(prefixM) + "_";
  const std::string stem = dataM->savingFolder(pathM) + prefix + base;
  const std::string name = stem + "." + imageTypeM;
  LastImageName& last = lastImageName();
  const std::lock_guard<std::mutex> hold(last.lock);
  if (name == last.name) return stem + "_" + std::to_string(++last.repeats) + "." + imageTypeM;
  last.name = name;
  last.repeats = 0;
  return name;
}

// A failure is reported and passed on, as the other saving commands do: a
// script must not go on as if the image had been written.
float SaveImage::execute() {
  try {
    const wtimg::Image* image = dataM->getConstImageById(imageIdM);
    if (debugM) kqntc::debug << "create kqioi::IOImage" << kqntc::notify;
    if (debugM) kqntc::debug << "resultpath : " << dataM->getResultPath()->completePath() << kqntc::notify;
    const std::string name = fileName();
    if (debugM) {
      kqntc::debug << "saveImage: filename " << name << kqntc::notify;
      kqntc::debug << "write image now" << kqntc::notify;
    }
    // The writer only reads the image.
    kqioi::IOImage(const_cast<wtimg::Image&>(*image)).write(name, formatM, nullptr);
    return 1.0f;
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "SaveImage::execute() : " << "\n\nkqxcp::Exception caught!\n\n" << exceptionText(e)
                 << kqntc::notify;
    throw;
  } catch (const std::exception& e) {
    kqntc::error << "SaveImage::execute() :" << "\n\nunknown exception caught!\n" << e.what() << kqntc::notify;
    throwError(std::string("SaveImage::execute(): the image was not written: ") + e.what(), nullptr);
  } catch (...) {
    kqntc::error << "SaveImage::execute() :" << "\n\nunknown exception caught!\n" << kqntc::notify;
    throw;
  }
}

}  // namespace kqcmd
