// An exclusive lock on a gallery folder, held by the one matcher that keeps
// the folder open: an open-file-description lock (F_OFD_SETLK) on the file
// "gallery.lock" inside the folder. Such locks belong to one open of the
// file, so a second matcher of the same process is refused exactly as one of
// another process is. The kernel drops the lock when the holder closes it or
// its process ends, also by a crash; the file itself stays (it holds the
// holder's process id, for the refusal's text).
// Not for concurrent use; distinct locks may be used on distinct threads.
#pragma once

#include <memory>
#include <string>

namespace wtidy {

class GalleryFolderLock {
 public:
  static constexpr const char* fileNameC = "gallery.lock";
  // The error code of a refusal: the storage's file cannot be opened.
  static constexpr unsigned refusedCodeC = 9;

  // Makes the folder when it is missing and takes its lock. Throws a coded
  // error (refusedCodeC) naming the folder when another matcher holds it, and
  // an error naming the file when it cannot be made or locked.
  static std::unique_ptr<GalleryFolderLock> acquire(const std::string& folderA);

  ~GalleryFolderLock();
  GalleryFolderLock(const GalleryFolderLock&) = delete;
  GalleryFolderLock& operator=(const GalleryFolderLock&) = delete;

  // True when folderA's lock file is the one this lock holds.
  bool guards(const std::string& folderA) const;
  const std::string& folder() const { return folderM; }
  // Removes everything in the folder but the lock file, which keeps the
  // folder this matcher's; 0 when all went, -1 otherwise.
  int removeGalleryFiles() const;

 private:
  GalleryFolderLock(std::string folderA, int descriptorA) : folderM(std::move(folderA)), descriptorM(descriptorA) {}

  std::string folderM;
  int descriptorM;
};

}  // namespace wtidy
