#include "approved_status.h"

#include <filesystem>
#include <tuple>

#include "updagent/format/record.h"
#include "updagent/jsonkit/json.h"

namespace updagent::arvoserver {
namespace {

struct PacketStatusFile {
  std::string Status;

  static constexpr auto JsonFields() { return std::make_tuple(format::Field("status", &PacketStatusFile::Status)); }
};

Error WriteFailure(const Error& cause) { return Error::Wrap("error while writing file", cause, "ErrFileWrite"); }

}  // namespace

Error WriteRecoverably(arvostore::FileSystem& files, const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  const std::string old = path + ".old";
  if (Error error = files.WriteFile(temporary, bytes)) return WriteFailure(error);
  const bool current = files.Exists(path);
  if (current && files.Exists(old)) std::ignore = files.Remove(old);
  if (current) {
    if (Error error = files.Rename(path, old)) return WriteFailure(error);
  }
  if (Error error = files.Rename(temporary, path)) return WriteFailure(error);
  return {};
}

Error CreateApprovedPacketStatusJson(arvostore::FileSystem& files, const std::string& tmpDir) {
  auto content = jsonkit::Marshal(PacketStatusFile{"approved"});
  if (!content.ok()) return content.error();
  return WriteRecoverably(files, (std::filesystem::path(tmpDir) / "packetstatus.json").string(), *content);
}

}  // namespace updagent::arvoserver
