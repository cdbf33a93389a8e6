#include "core/FilePath.h"

#include "core/Notification.h"
#include "core/StringUtils.h"

#include <fstream>

namespace kqutl {

const char* const File::revisionS = "$Revision: 1.48.4.1 $";

void File::clear() {
  entriesM.clear();
  currentM = 0;
}

std::string File::fileName(unsigned iA) const { return iA < entriesM.size() ? entriesM[iA].first : std::string(); }

std::string File::actFileName() const {
  return currentM > 0 && currentM <= entriesM.size() ? entriesM[currentM - 1].first : std::string();
}

KQuint64 File::actImageId() const {
  return currentM > 0 && currentM <= entriesM.size() ? entriesM[currentM - 1].second : 0;
}

void File::addToList(const std::string& lineA, const char* dirA) {
  const std::vector<std::string> pieces = separateString(lineA, ",");
  if (pieces.empty() || pieces[0].empty()) return;
  const std::string name = dirA != nullptr && *dirA != '\0' ? std::string(dirA) + "/" + pieces[0] : pieces[0];
  const KQuint64 id = pieces.size() > 1 ? KQuint64(atoi64(pieces[1].c_str())) : 0;
  entriesM.emplace_back(name, id);
}

bool File::addFiles(const char* patternA) {
  std::vector<std::string> names;
  if (FilePath::fillFileList(patternA != nullptr ? patternA : "", names, validFile) == -1) return false;
  for (const std::string& name : names) addToList(name, nullptr);
  return true;
}

void File::openImageList(const char* fileNameA, const char* dirA) {
  clear();
  const std::string name = fileNameA != nullptr ? fileNameA : "";
  std::ifstream in(name);
  if (!in) {
    kqntc::error << "File::openImageList(): cannot open file : " << name << kqntc::notify;
    return;
  }
  std::string line;
  while (in >> std::ws && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // lists written with CR LF line ends
    addToList(line, dirA);
  }
  currentM = 0;
}

}  // namespace kqutl
