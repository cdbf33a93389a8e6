// Where a file-reading command's file lies and how it is named: a member of
// such commands, parsing "completePath" or "relativePath" (below the
// registry's result path, whose relative part it changes for every later
// user) and "filename" or "byImageId". Creates the directory at init.
#pragma once

#include "Command/Command.h"

#include <string>
#include <vector>

namespace kqcmd {

class IOObject : public Command {
public:
  explicit IOObject(CommandData* dataA);
  void init(const char** attributesA) override;
  // Throws: an IOObject is never run.
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

  bool handlesAttribute(const std::string& nameA) const;
  // Directory + file name, or directory + fileStem(); no extension added.
  std::string filePath();
  // The name of the image "byImageId" names, without directory and extension;
  // else the image's name; else its id in decimal.
  std::string fileStem();
  const std::string& directory() const { return directoryM; }

private:
  std::string imageIdM;
  std::string directoryM;
  std::string fileNameM;
  std::vector<std::string> attributeNamesM;
};

}  // namespace kqcmd
