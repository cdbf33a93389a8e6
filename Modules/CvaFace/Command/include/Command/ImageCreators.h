// The image creators: "createImage" registers a new grey or colour canvas,
// "createImageFromFile" an image read from a file named directly or after a
// registered image.
#pragma once

#include "Command/CreateObject.h"

#include <string>

namespace kqcmd {

class CreateImage : public CreateObject {
public:
  explicit CreateImage(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  // Removes the image named by the list's imageId from the registry.
  virtual void destroy(const char** attributesA);

private:
  std::string imageIdM;
  int widthM = 0;
  int heightM = 0;
  int grayValueM = -1;  // -1: no fill
  std::string typeM;
};

class CreateImageFromFile : public CreateObject {
public:
  explicit CreateImageFromFile(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  std::string imageIdM;
  std::string byFilenameM;
  std::string byImageIdM;
  std::string fileExtensionM;
  std::string pathM;
};

}  // namespace kqcmd
