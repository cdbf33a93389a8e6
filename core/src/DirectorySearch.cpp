#include "DirectorySearch.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

struct DirCloser {
  void operator()(DIR* dirA) const { ::closedir(dirA); }
};

bool hasWildcard(const std::string& textA) { return textA.find_first_of("*?") != std::string::npos; }

}  // namespace

namespace kqutl {

bool matchesWildcard(const std::string& patternA, const std::string& nameA) {
  if (patternA == "*.*") return true;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::string::npos;
  std::size_t resumeAt = 0;
  while (n < nameA.size()) {
    if (p < patternA.size() && (patternA[p] == '?' || patternA[p] == nameA[n])) {
      ++p;
      ++n;
    } else if (p < patternA.size() && patternA[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::string::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < patternA.size() && patternA[p] == '*') ++p;
  return p == patternA.size();
}

bool describeEntry(const std::string& pathA, FindData& dataA) {
  struct stat info;
  if (pathA.empty() || ::lstat(pathA.c_str(), &info) != 0) return false;
  dataA.attributes = S_ISDIR(info.st_mode)   ? FindData::directoryAttributeC
                     : S_ISLNK(info.st_mode) ? FindData::reparsePointAttributeC
                                             : FindData::normalAttributeC;
  dataA.size = KQuint64(info.st_size);
  dataA.modified = KQint64(info.st_mtime);
  const auto slash = pathA.find_last_of('/');
  dataA.name = slash == std::string::npos ? pathA : pathA.substr(slash + 1);
  return true;
}

std::vector<FindData> searchEntries(const std::string& patternA) {
  std::vector<FindData> found;
  const auto slash = patternA.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : patternA.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? patternA : patternA.substr(slash + 1);
  if (namePattern.empty()) return found;
  if (!hasWildcard(namePattern)) {
    FindData entry;
    if (describeEntry(patternA, entry)) found.push_back(entry);
    return found;
  }
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (dir == nullptr) return found;
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string name = item->d_name;
    FindData entry;
    if (matchesWildcard(namePattern, name) && describeEntry(folder + name, entry)) {
      entry.name = name;
      found.push_back(entry);
    }
  }
  std::sort(found.begin(), found.end(), [](const FindData& a, const FindData& b) { return a.name < b.name; });
  return found;
}

bool validFile(FindData* dataA) { return (dataA->attributes & FindData::directoryAttributeC) == 0; }

bool fileIsDir(FindData* dataA) { return (dataA->attributes & FindData::directoryAttributeC) != 0; }

}  // namespace kqutl
