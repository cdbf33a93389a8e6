// The framework's path type and its static path operations. A FilePath keeps
// a base directory, a relative part and the complete path. Every operation
// turns "\" into "/", collapses runs of "/" and replaces components that
// begin with "$" by the environment variable they name (the value always
// ending in "/"). A relative path stays relative.
// Beside it: directory listings (findFiles, FilePath::fillFileList) and
// File, a list of image file names with numeric image identifiers read from
// an image-list file.
// Only the environment expansion throws (kqxcp::Exception); file-system
// operations report failure as -1 or false. Listings never follow symbolic
// links: a link is reported as the link itself.
// No locks: one object serves one thread at a time; the static operations
// read the environment and the process's working directory.
#pragma once

#include "core/KQtypes.h"

#include <string>
#include <utility>
#include <vector>

namespace kqutl {

// One entry of a directory search.
struct FindData {
  static constexpr KQuint32 directoryAttributeC = 0x10;
  static constexpr KQuint32 normalAttributeC = 0x80;
  static constexpr KQuint32 reparsePointAttributeC = 0x400;  // a symbolic link

  KQuint32 attributes = 0;
  KQuint64 size = 0;
  KQint64 modified = 0;  // seconds since 1970
  std::string name;      // the entry's name, without its folder
};

using FindFilter = bool (*)(FindData*);

bool validFile(FindData* dataA);
bool fileIsDir(FindData* dataA);
// Every non-directory that matches the wildcard pattern (* and ?), as the
// pattern's folder part plus the name; prints a line to standard output when
// nothing matches.
void findFiles(const std::string& patternA, std::vector<std::string>& listA);

class FilePath {
public:
  static const char* const versionS;

  FilePath(const char* pathA = nullptr, bool trailingSlashA = true);
  FilePath(const FilePath& otherA) = default;
  FilePath& operator=(const FilePath& otherA) = default;

  const std::string& basePath() const { return basePathM; }
  const std::string& relativePath() const { return relativePathM; }
  const std::string& completePath() const { return completePathM; }

  void setBasePath(const std::string& pA);
  void setRelativePath(const std::string& pA);
  void setCompletePath(const std::string& pA, bool trailingSlashA);

  int remove();
  int mkdir();
  static int mkdir(const char* pathA);
  static int mkdir(const std::string& pathA);
  int rmdir();
  static int rmdir(std::string pathA);
  static int rmdir(const char* pathA);
  int chdir();
  static int chdir(std::string pathA);
  static int chdir(const char* pathA);
  int stat(FindData* dataA);
  static int stat(std::string pathA, FindData* dataA);
  static int stat(char* pathA, FindData* dataA);
  int extractSinglePaths(std::vector<std::string>& partsA);
  static int extractSinglePaths(std::string pathA, std::vector<std::string>& partsA);
  static int extractSinglePaths(char* pathA, std::vector<std::string>& partsA);

  static void replaceNonStandardSeparators(std::string& pA);
  static void removeStandardSeparatorDuplicates(std::string& pA);
  static void trimBasePath(std::string& pA, bool trailingSlashA);
  static void trimRelativePath(std::string& pA, bool trailingSlashA);
  static void trimPath(std::string& pA, bool trailingSlashA);

  static std::string extension(const std::string& pA);
  static std::string extendedFileName(const char* pA);
  static std::string extendedFileName(const std::string& pA);
  static std::string dirPath(const char* pA);
  static std::string dirPath(const std::string& pA);
  static std::string rawFileName(const char* pA);
  static std::string rawFileName(const std::string& pA);
  static bool exists(const char* pathA);

  // The entries of the pattern's folder whose names match its last
  // component and that acceptA takes, as folder part plus name, sorted by
  // name ("." and ".." included); -1 when nothing matches.
  static int fillFileList(const std::string& patternA, std::vector<std::string>& listA, FindFilter acceptA);
  // Deletes a folder with everything below it. Symbolic links are deleted
  // as links; what they point to is left alone.
  static int rmFolderHierarchyIncludingFiles(const char* pathA);

private:
  static void checkEnvironment(std::string& pA);
  static int splitPath(std::string pA, std::vector<std::string>& partsA);

  std::string basePathM;
  std::string relativePathM;
  std::string completePathM;
};

// A list of image file names with their image identifiers.
class File {
public:
  static const char* const revisionS;

  void clear();
  int numberOfFiles() const { return int(entriesM.size()); }
  std::string fileName(unsigned iA) const;
  std::string actFileName() const;
  KQuint64 actImageId() const;
  // One line "name[, id[, ...]]"; the name goes below dirA when that is
  // neither null nor empty.
  void addToList(const std::string& lineA, const char* dirA);
  bool addFiles(const char* patternA);
  // Reports a file that cannot be opened on the error channel.
  void openImageList(const char* fileNameA, const char* dirA);

private:
  using Entry = std::pair<std::string, KQuint64>;
  std::vector<Entry> entriesM;
  std::size_t currentM = 0;
};

}  // namespace kqutl
