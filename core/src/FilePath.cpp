#include "core/FilePath.h"

#include "DirectorySearch.h"
#include "core/Exception.h"
#include "core/Throw.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stack>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void appendSlash(std::string& pA, bool trailingSlashA) {
  if (trailingSlashA && !pA.empty() && pA.back() != '/') pA.push_back('/');
}

// The value that replaces one "$NAME" component.
std::string variableValue(const std::string& componentA,
                          std::source_location whereA = std::source_location::current()) {
  std::string name = componentA.substr(1);
  name = name.substr(0, name.find('/'));
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) {
    kqxcp::throwError("FilePath::checkEnvironment(...)\nEnvironment variable not found : $" + name, nullptr, {},
                      whereA);
  }
  std::string text = value;
  if (text.empty()) return text;
  if (text.back() != '/') text.push_back('/');
  text = kqutl::stripString(text);
  kqutl::FilePath::replaceNonStandardSeparators(text);
  return text;
}

std::string expanded(const std::string& pA) {
  std::string copy = pA;
  kqutl::FilePath::trimPath(copy, false);
  return copy;
}

std::string nameBehindLastSlash(const std::string& pA) {
  const auto slash = pA.find_last_of('/');
  return slash == std::string::npos ? pA : pA.substr(slash + 1);
}

}  // namespace

namespace kqutl {

const char* const FilePath::versionS = "$Revision: 1.36 $";

FilePath::FilePath(const char* pathA, bool trailingSlashA) {
  if (pathA != nullptr) setCompletePath(pathA, trailingSlashA);
}

void FilePath::setBasePath(const std::string& pA) {
  basePathM = pA;
  if (!basePathM.empty()) trimBasePath(basePathM, true);
  completePathM = basePathM + relativePathM;
}

void FilePath::setRelativePath(const std::string& pA) {
  relativePathM = pA;
  if (!relativePathM.empty()) trimRelativePath(relativePathM, true);
  completePathM = basePathM + relativePathM;
}

void FilePath::setCompletePath(const std::string& pA, bool trailingSlashA) {
  completePathM = pA;
  if (completePathM.empty()) return;
  checkEnvironment(completePathM);
  const auto slash = completePathM.find_last_of('/');
  basePathM = slash == std::string::npos ? std::string() : completePathM.substr(0, slash + 1);
  relativePathM = slash == std::string::npos ? completePathM : completePathM.substr(slash + 1);
  trimBasePath(basePathM, true);
  trimRelativePath(relativePathM, trailingSlashA);
  if (!completePathM.empty()) trimBasePath(completePathM, trailingSlashA);
}

void FilePath::replaceNonStandardSeparators(std::string& pA) {
  for (char& c : pA) {
    if (c == '\\') c = '/';
  }
}

void FilePath::removeStandardSeparatorDuplicates(std::string& pA) {
  replaceNonStandardSeparators(pA);
  std::string result;
  result.reserve(pA.size());
  for (char c : pA) {
    if (c != '/' || result.empty() || result.back() != '/') result.push_back(c);
  }
  pA = result;
}

// A relative path stays relative: on this platform a path without a leading
// "/" names a place below the working folder, and callers rely on that.
void FilePath::trimBasePath(std::string& pA, bool trailingSlashA) {
  if (pA.empty()) return;
  checkEnvironment(pA);
  appendSlash(pA, trailingSlashA);
}

void FilePath::trimRelativePath(std::string& pA, bool trailingSlashA) {
  if (pA.empty()) return;
  checkEnvironment(pA);
  const auto first = pA.find_first_not_of('/');
  pA.erase(0, first == std::string::npos ? pA.size() : first);
  appendSlash(pA, trailingSlashA);
}

void FilePath::trimPath(std::string& pA, bool trailingSlashA) {
  if (!pA.empty()) trimBasePath(pA, trailingSlashA);
}

int FilePath::splitPath(std::string pA, std::vector<std::string>& partsA) {
  if (pA.empty()) return -1;
  removeStandardSeparatorDuplicates(pA);
  int count = 0;
  const auto colon = pA.find(':');
  if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(pA[colon - 1]))) {
    const std::size_t length = colon + 1 < pA.size() && pA[colon + 1] == '/' ? colon + 2 : colon + 1;
    partsA.push_back(pA.substr(0, length));
    ++count;
    pA.erase(0, length);
  }
  while (!pA.empty()) {
    const auto slash = pA.find('/');
    const std::size_t length = slash == std::string::npos ? pA.size() : slash + 1;
    partsA.push_back(pA.substr(0, length));
    ++count;
    pA.erase(0, length);
  }
  return count;
}

void FilePath::checkEnvironment(std::string& pA) {
  if (pA.empty()) return;
  std::vector<std::string> parts;
  splitPath(pA, parts);
  std::string result;
  for (const std::string& part : parts) result += part[0] == '$' ? variableValue(part) : part;
  removeStandardSeparatorDuplicates(result);
  pA = result;
}

std::string FilePath::extension(const std::string& pA) {
  const std::string path = expanded(pA);
  const auto dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string FilePath::extendedFileName(const char* pA) { return extendedFileName(std::string(pA != nullptr ? pA : "")); }
std::string FilePath::extendedFileName(const std::string& pA) { return nameBehindLastSlash(expanded(pA)); }

std::string FilePath::dirPath(const char* pA) { return dirPath(std::string(pA != nullptr ? pA : "")); }
std::string FilePath::dirPath(const std::string& pA) {
  const std::string path = expanded(pA);
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

std::string FilePath::rawFileName(const char* pA) { return rawFileName(std::string(pA != nullptr ? pA : "")); }
std::string FilePath::rawFileName(const std::string& pA) {
  const std::string name = extendedFileName(pA);
  return name.substr(0, name.find('.'));
}

bool FilePath::exists(const char* pathA) {
  if (pathA == nullptr) return false;
  FilePath path(pathA, true);
  FindData data;
  return path.stat(&data) == 0;
}

int FilePath::remove() { return std::remove(completePathM.c_str()) == 0 ? 0 : -1; }

int FilePath::mkdir() { return mkdir(completePathM); }
int FilePath::mkdir(const char* pathA) { return pathA == nullptr ? -1 : mkdir(std::string(pathA)); }
int FilePath::mkdir(const std::string& pathA) {
  std::string path = pathA;
  checkEnvironment(path);
  std::vector<std::string> parts;
  if (splitPath(path, parts) <= 0) return -1;
  std::string accumulated;
  for (const std::string& part : parts) {
    accumulated += part;
    // The levels are expanded already: they are checked as they stand.
    std::string level = accumulated;
    if (level.size() > 1 && level.back() == '/') level.pop_back();
    FindData data;
    if (!describeEntry(level, data)) ::mkdir(level.c_str(), 0777);  // a failure shows later
  }
  return 0;
}

int FilePath::rmdir() { return rmdir(completePathM); }
int FilePath::rmdir(const char* pathA) { return pathA == nullptr ? -1 : rmdir(std::string(pathA)); }
int FilePath::rmdir(std::string pathA) {
  if (pathA.empty()) return -1;
  trimBasePath(pathA, true);
  std::vector<std::string> folders;
  fillFileList(pathA + "/*", folders, fileIsDir);
  if (folders.size() < 2) return -1;
  int result = 0;
  for (const std::string& folder : folders) {
    const std::string name = nameBehindLastSlash(folder);
    if (name != "." && name != "..") result = rmdir(folder);
  }
  if (result < 0) return result;
  return ::rmdir(pathA.c_str()) == 0 ? 0 : -1;
}

int FilePath::chdir() { return chdir(completePathM); }
int FilePath::chdir(const char* pathA) { return pathA == nullptr ? -1 : chdir(std::string(pathA)); }
int FilePath::chdir(std::string pathA) {
  if (!pathA.empty()) trimBasePath(pathA, true);
  return ::chdir(pathA.c_str()) == 0 ? 0 : -1;
}

int FilePath::stat(FindData* dataA) { return stat(completePathM, dataA); }
int FilePath::stat(char* pathA, FindData* dataA) { return pathA == nullptr ? -1 : stat(std::string(pathA), dataA); }
int FilePath::stat(std::string pathA, FindData* dataA) {
  checkEnvironment(pathA);
  if (!pathA.empty() && pathA.back() == '/') pathA.pop_back();
  const std::vector<FindData> found = searchEntries(pathA);
  if (found.empty()) return -1;
  *dataA = found.front();
  return 0;
}

int FilePath::extractSinglePaths(std::vector<std::string>& partsA) { return splitPath(completePathM, partsA); }
int FilePath::extractSinglePaths(std::string pathA, std::vector<std::string>& partsA) {
  return splitPath(pathA, partsA);
}
int FilePath::extractSinglePaths(char* pathA, std::vector<std::string>& partsA) {
  return pathA == nullptr ? -1 : splitPath(pathA, partsA);
}

int FilePath::fillFileList(const std::string& patternA, std::vector<std::string>& listA, FindFilter acceptA) {
  listA.clear();
  std::string pattern = patternA;
  trimBasePath(pattern, true);
  while (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
  if (pattern.empty()) return -1;
  const auto slash = pattern.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  std::vector<FindData> found = searchEntries(pattern);
  if (found.empty()) return -1;
  for (FindData& entry : found) {
    if (acceptA(&entry)) listA.push_back(folder + entry.name);
  }
  return int(listA.size());
}

// Entries below the caller's folder are used as the names on disk: a name
// that begins with "$" is a name, not a variable.
int FilePath::rmFolderHierarchyIncludingFiles(const char* pathA) {
  if (pathA == nullptr || *pathA == '\0') return -1;
  std::string root = pathA;
  trimPath(root, false);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  FindData top;
  if (describeEntry(root, top) && (top.attributes & FindData::reparsePointAttributeC) != 0) {
    return ::unlink(root.c_str()) == 0 ? 0 : -1;  // a link to a tree: the link goes, the tree stays
  }
  std::stack<std::string> folders;
  folders.push(root);
  while (!folders.empty()) {
    const std::string current = folders.top();
    bool descended = false;
    for (const FindData& entry : searchEntries(current + "/*")) {
      const std::string path = current + "/" + entry.name;
      if ((entry.attributes & FindData::directoryAttributeC) != 0) {
        if (entry.name == "." || entry.name == "..") continue;
        folders.push(path);
        descended = true;
      } else if (::unlink(path.c_str()) != 0) {
        return -1;
      }
    }
    if (!descended) {
      if (::rmdir(current.c_str()) != 0) return -1;
      folders.pop();
    }
  }
  return 0;
}

void findFiles(const std::string& patternA, std::vector<std::string>& listA) {
  listA.clear();
  const auto slash = patternA.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : patternA.substr(0, slash + 1);
  const std::vector<FindData> found = searchEntries(patternA);
  if (found.empty()) {
    kqntc::debug << "no files matching pattern '" << patternA << "'\n" << kqntc::notify;
    return;
  }
  for (FindData entry : found) {
    if (validFile(&entry)) listA.push_back(folder + entry.name);
  }
}

}  // namespace kqutl
