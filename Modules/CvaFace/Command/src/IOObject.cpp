#include "Command/IOObject.h"

#include "Command/CommandData.h"
#include "Command/ImageStruct.h"
#include "Command/CommandError.h"

#include "CvaImage/Image.h"
#include "core/FilePath.h"

#include <algorithm>

namespace kqcmd {

IOObject::IOObject(CommandData* dataA)
    : Command(dataA), attributeNamesM{"byImageId", "relativePath", "completePath", "filename"} {}

bool IOObject::handlesAttribute(const std::string& nameA) const {
  return std::find(attributeNamesM.begin(), attributeNamesM.end(), nameA) != attributeNamesM.end();
}

void IOObject::init(const char** attributesA) {
  std::string error;
  std::string completePath;
  std::string relativePath;
  bool hasComplete = false;
  bool hasRelative = false;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "byImageId") {
      imageIdM = a[1];
    } else if (name == "completePath") {
      completePath = dataM->stringToPath(a[1], error);
      hasComplete = true;
    } else if (name == "relativePath") {
      relativePath = dataM->stringToPath(a[1], error);
      hasRelative = true;
    } else if (name == "filename") {
      fileNameM = dataM->stringToPath(a[1], error);
    }
  }
  if (hasComplete) {
    kqutl::FilePath path;
    path.setCompletePath(completePath, true);
    directoryM = path.completePath();
    std::ignore = path.mkdir();  // a missing folder makes the owner's file operation fail
    if (hasRelative) error += "\tspecify either completePath or relativePath.\n";
  } else {
    kqutl::FilePath* result = dataM->getResultPath();
    result->setRelativePath(relativePath);
    directoryM = result->completePath();
    std::ignore = result->mkdir();
  }
  if (!fileNameM.empty() && !imageIdM.empty()) error += "\tspecify either byImageId or filenameM.\n";
  if (fileNameM.empty() && imageIdM.empty()) error += "\tneither byImageId nor filenameM specified.\n";
  // The head line names the matrix command, as callers expect.
  if (!error.empty()) dataM->addErrorString("SaveMatrix::init(...)\n\terror message    :\n" + error);
}

float IOObject::execute() { throwError("wrong usage: execute should not be called", nullptr); }

std::string IOObject::fileStem() {
  const ImageStruct* holder = dataM->getConstImageMapById(imageIdM);
  if (!holder->imageName().empty()) {
    return dataM->removeFileExtension(dataM->removePath(holder->imageName()));
  }
  const wtimg::Image* image = dataM->getConstImageById(imageIdM);
  if (!image->name().empty()) return image->name();
  return std::to_string(holder->imageId());
}

std::string IOObject::filePath() { return directoryM + (fileNameM.empty() ? fileStem() : fileNameM); }

}  // namespace kqcmd
