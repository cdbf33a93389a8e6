#include "updagent/desync/local_index_store.h"

#include <sys/stat.h>

#include <cerrno>

#include "updagent/desync/file.h"

namespace updagent::desync {
namespace {

// A reader that owns the file it reads.
class OwnedFileReader final : public Reader {
 public:
  explicit OwnedFileReader(File f) : file_(std::move(f)), reader_(file_) {}
  Result<size_t> Read(std::span<uint8_t> buf) override { return reader_.Read(buf); }

 private:
  File file_;
  FileReader reader_;
};

}  // namespace

Result<std::unique_ptr<LocalIndexStore>> NewLocalIndexStore(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return OSError("stat", path, errno);
  if (!S_ISDIR(st.st_mode)) return Error(path + " is not a directory");
  return std::make_unique<LocalIndexStore>(path.ends_with("/") ? path : path + "/");
}

Result<std::unique_ptr<Reader>> LocalIndexStore::GetIndexReader(const std::string& name) {
  Result<File> f = File::Open(Path + name, O_RDONLY);
  if (!f.ok()) return f.error();
  return std::unique_ptr<Reader>(std::make_unique<OwnedFileReader>(std::move(*f)));
}

Result<Index> LocalIndexStore::GetIndex(const std::string& name) {
  Result<std::unique_ptr<Reader>> reader = GetIndexReader(name);
  if (!reader.ok()) return Result<Index>(Index{}, reader.error());
  return IndexFromReader(**reader);
}

Error LocalIndexStore::StoreIndex(const std::string& name, const Index& index) {
  Result<File> f = File::Open(Path + name, O_WRONLY | O_CREAT | O_TRUNC);
  if (!f.ok()) return f.error();
  FileWriter w(*f);
  Result<int64_t> n = WriteTo(index, w);
  Error closed = f->Close();
  if (!n.ok()) return n.error();
  return closed;
}

}  // namespace updagent::desync
