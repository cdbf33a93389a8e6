// The commands that write registry objects below the registry's result
// directory: "saveFacialFeaturePoints" and "saveRoi" append comma-separated
// lines, "saveImage" writes an image file; SaveObject is the base of the
// matrix saver. File names come from the image an object belongs to
// ("byImageId") or are generated from the computer name, the process id and
// a counter.
#pragma once

#include "Command/Command.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kqcmd {

namespace saving {

// "Computername" when set, else the host name.
std::string computerName();
// computerName() + "_" + pid (5+ digits) + "_" + counterA (9+ digits).
std::string generatedName(std::uint64_t counterA);
// The next number of the process-wide counter of generated names, from 0.
std::uint64_t nextGeneratedNumber();

// The base name of byImageId's entry: the registered image name without
// directories and extension, else the image's id in decimal.
std::string entryBaseName(CommandData& dataA, const std::string& byImageIdA);
// As entryBaseName, but an empty registered name falls back to the image's
// own name before its id, and directories and extension are removed from
// whichever was chosen.
std::string imageBaseName(CommandData& dataA, const std::string& byImageIdA);

}  // namespace saving

// Base of the matrix saver: "byImageId" and "path" (the result path's
// relative part, fixed at init, whose directories init creates).
class SaveObject : public Command {
public:
  explicit SaveObject(CommandData* dataA);
  void init(const char** attributesA) override;
  float execute() override { return 1.0f; }
  CommandType type() const override { return commandTypeContainer; }

protected:
  const std::string& completePath() const { return completePathM; }
  std::string baseName() const;
  bool isBaseAttribute(const std::string& nameA) const;

private:
  std::string byImageIdM;
  std::string completePathM;
  std::vector<std::string> baseAttributesM;
};

class SaveFacialFeaturePoints : public Command {
public:
  explicit SaveFacialFeaturePoints(CommandData* dataA) : Command(dataA) {}
  // Writes the header line into the file (once per parse).
  void init(const char** attributesA) override;
  // Appends one line; an undefined point fails before the file is touched.
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  bool debugM = false;
  std::string byImageIdM;
  std::string fileNameM;
  std::string facialFeaturePointsIdM;
  std::vector<int> pointsToSaveM;
};

class SaveRoi : public Command {
public:
  explicit SaveRoi(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  bool debugM = false;
  std::string byImageIdM;
  std::string fileNameM;
  std::string roiIdM;
};

// Writes an image in one of nine formats. A failure (unknown image, a file
// that cannot be written) goes to the error channel and is thrown on. Repeated saves under the same name (the last
// name of all saveImage commands of the process) get "_1", "_2", ...
class SaveImage : public Command {
public:
  explicit SaveImage(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

  // The format code of a type key ("jpg" 0 ... "jp2" 8); -1 for others.
  static int formatCode(const std::string& typeA);

private:
  std::string fileName();

  std::string imageIdM;
  std::string pathM;
  std::string prefixM;
  std::string byImageIdM;
  std::string imageTypeM;
  bool debugM = false;
  int formatM = -1;
};

}  // namespace kqcmd
