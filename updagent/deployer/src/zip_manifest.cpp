#include "updagent/deployer/zip_manifest.h"

#include <zip.h>

#include <algorithm>

#include "updagent/deployer/paths.h"
#include "updagent/format/sprintf.h"

namespace updagent::deployer {

namespace {

constexpr std::uint32_t kDefaultFileMode = 0644;
constexpr std::uint32_t kDefaultDirMode = 0755;

class ZipEntryReader : public Reader {
 public:
  explicit ZipEntryReader(zip_file_t* file) : file_(file) {}
  ~ZipEntryReader() override { zip_fclose(file_); }
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;

  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    zip_int64_t n = zip_fread(file_, buffer, size);
    if (n < 0) return format::Errorf("reading archive entry: %s", std::string(zip_file_strerror(file_)));
    return static_cast<std::size_t>(n);
  }

 private:
  zip_file_t* file_;
};

Result<zip_t*> OpenArchive(const std::string& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    Error failure = format::Errorf("open %s: %s", path, std::string(zip_error_strerror(&error)));
    zip_error_fini(&error);
    return failure;
  }
  return archive;
}

Result<FileInfo> EntryInfo(zip_t* archive, zip_uint64_t index, const std::string& name) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) {
    return format::Errorf("stat of archive entry %s: %s", name, std::string(zip_strerror(archive)));
  }
  FileInfo info;
  info.isDir = !name.empty() && name.back() == '/';
  info.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
  info.modTime = (stat.valid & ZIP_STAT_MTIME) ? stat.mtime : 0;
  info.mode = info.isDir ? kDefaultDirMode : kDefaultFileMode;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX &&
      (attributes >> 16) != 0) {
    info.mode = (attributes >> 16) & 07777;
  }
  return info;
}

// Calls `visit` with every entry of the open archive in stored order.
Error ForEachEntry(zip_t* archive, const std::function<Error(std::unique_ptr<ZipManifestEntry>)>& visit) {
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* rawName = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (rawName == nullptr) return format::Errorf("archive entry %d has no name", i);
    std::string name = rawName;
    if (!IsSafeArchiveName(name)) return format::Errorf("archive entry %s: illegal name", name);
    Result<FileInfo> info = EntryInfo(archive, static_cast<zip_uint64_t>(i), name);
    if (!info.ok()) return info.error();
    if (Error error = visit(std::make_unique<ZipManifestEntry>(archive, static_cast<zip_uint64_t>(i), name, *info))) {
      return error;
    }
  }
  return {};
}

}  // namespace

ZipManifestEntry::ZipManifestEntry(zip_t* archive, std::uint64_t index, std::string archivePath, FileInfo info)
    : archive_(archive),
      index_(index),
      archivePath_(std::move(archivePath)),
      folderPath_(CleanArchivePath(archivePath_)),
      info_(info) {}

Result<std::unique_ptr<Reader>> ZipManifestEntry::Open() const {
  zip_file_t* file = zip_fopen_index(archive_, index_, 0);
  if (file == nullptr) {
    return format::Errorf("open archive entry %s: %s", archivePath_, std::string(zip_strerror(archive_)));
  }
  return std::unique_ptr<Reader>(std::make_unique<ZipEntryReader>(file));
}

Error ZipManifest::Open() {
  Close();
  Result<zip_t*> archive = OpenArchive(path_);
  if (!archive.ok()) return archive.error();
  archive_ = *archive;
  Error error = ForEachEntry(archive_, [this](std::unique_ptr<ZipManifestEntry> entry) {
    entries_.push_back(std::move(entry));
    return Error();
  });
  if (error) {
    Close();
    return error;
  }
  std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return PathLess(a->FolderPath(), b->FolderPath());
  });
  return {};
}

void ZipManifest::Close() {
  entries_.clear();
  if (archive_ != nullptr) zip_discard(archive_);
  archive_ = nullptr;
}

Error ZipManifest::Walk(const ManifestWalkFunc& function) {
  Result<zip_t*> archive = OpenArchive(path_);
  if (!archive.ok()) return archive.error();
  Error error = ForEachEntry(*archive, [&function](std::unique_ptr<ZipManifestEntry> entry) { return function(*entry); });
  zip_discard(*archive);
  return error;
}

}  // namespace updagent::deployer
