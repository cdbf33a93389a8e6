/*
 * Gives one matcher sole hold of a gallery folder through a write lock on a file inside it.
 * acquire opens the file, locks it, checks that the path still names it and only then builds the
 * object that owns the descriptor. The lock lasts as long as that descriptor is open: guards
 * compares files through it, and the destructor gives the lock up by closing it.
 */
#include "GalleryFolderLock.h"

#include "core/Throw.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wtidy {

namespace {

[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

std::string lockPathOf(const std::string& folderA) {
  return (std::filesystem::path(folderA) / GalleryFolderLock::fileNameC).string();
}

bool lockWholeFile(int descriptorA) {
  // Start and length stay 0, which from SEEK_SET covers the whole file however long it grows.
  // F_OFD_SETLK does not wait, so a conflict comes back at once as an error.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(descriptorA, F_OFD_SETLK, &lock) == 0;
}

// Device and inode together identify a file. A path that no longer exists makes stat fail and
// gives false.
bool sameFile(int descriptorA, const std::string& pathA) {
  struct stat held {}, named {};
  return ::fstat(descriptorA, &held) == 0 && ::stat(pathA.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// The process id the holder wrote into the lock file, 0 when unreadable.
long holderOf(int descriptorA) {
  char text[24] = {};
  // Reading one byte less than the buffer leaves a zero at the end for strtol.
  const ssize_t read = ::pread(descriptorA, text, sizeof text - 1, 0);
  return read > 0 ? std::strtol(text, nullptr, 10) : 0;
}

[[noreturn]] void refuse(const std::string& folderA, const std::string& pathA, long holderA) {
  const std::string holder = holderA == long(::getpid()) ? "another matcher of this process"
                             : holderA > 0               ? "process " + std::to_string(holderA)
                                                         : "another process";
  kqxcp::throwCodedError("The gallery folder " + folderA + " is open in another matcher: " + holder +
                             " holds its lock file " + pathA +
                             ". A gallery folder serves one matcher at a time; destroy that matcher first or give "
                             "this one another folder.",
                         revisionC, GalleryFolderLock::refusedCodeC);
}

[[noreturn]] void fail(const std::string& whatA, const std::string& pathA, int errorA) {
  kqxcp::throwCodedError("Cannot " + whatA + " the gallery lock file " + pathA + ": " + std::strerror(errorA),
                         revisionC, GalleryFolderLock::refusedCodeC);
}

}  // namespace

std::unique_ptr<GalleryFolderLock> GalleryFolderLock::acquire(const std::string& folderA) {
  std::error_code error;
  // A failure here is left to the open below, which fails when the folder does not exist.
  std::filesystem::create_directories(folderA, error);
  const std::string path = lockPathOf(folderA);
  // A lock file removed and made anew between the open and the lock would
  // leave two holders of two files: the lock counts only on the file the
  // folder names afterwards.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) fail("open", path, errno);
    if (!lockWholeFile(descriptor)) {
      // Saved first, because pread and close may overwrite errno.
      const int cause = errno;
      const long holder = holderOf(descriptor);
      ::close(descriptor);
      // These two codes mean that another open of the file holds the lock; other causes are
      // reported as plain failures.
      if (cause == EAGAIN || cause == EACCES) refuse(folderA, path, holder);
      fail("lock", path, cause);
    }
    if (!sameFile(descriptor, path)) {
      ::close(descriptor);
      continue;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The id only serves the refusal's text: a lock without it still holds.
    std::ignore = ::ftruncate(descriptor, 0);
    std::ignore = ::pwrite(descriptor, pid.data(), pid.size(), 0);
    return std::unique_ptr<GalleryFolderLock>(new GalleryFolderLock(folderA, descriptor));
  }
  fail("keep", path, EAGAIN);
}

GalleryFolderLock::~GalleryFolderLock() { ::close(descriptorM); }

int GalleryFolderLock::removeGalleryFiles() const {
  std::error_code error;
  int status = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folderM, error)) {
    // Without this file another matcher could make a new one and lock that, and two would hold the
    // folder.
    if (entry.path().filename() == fileNameC) continue;
    // Each removal has its own error code, so one failure sets the status and the remaining
    // entries are still tried.
    std::error_code removal;
    std::filesystem::remove_all(entry.path(), removal);
    if (removal) status = -1;
  }
  return error ? -1 : status;
}

// Compares the files and not the path texts, so another spelling of the same folder matches too,
// and a lock file that has been replaced does not.
bool GalleryFolderLock::guards(const std::string& folderA) const { return sameFile(descriptorM, lockPathOf(folderA)); }

}  // namespace wtidy
