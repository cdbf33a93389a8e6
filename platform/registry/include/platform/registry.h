// A registry hive on the file system. Under the root folder (setting
// REGISTRY_ROOT, default /var/lib/station-registry) each root key is a folder
// ("HKEY_LOCAL_MACHINE"), each subkey a folder inside its parent, and a key's
// values are lines of one values.reg file in its folder:
//   "angle"=dword:000000b4
// Key and value names compare without regard to case. A value file is
// replaced whole through a temporary file and a rename, so a reader sees the
// old or the new file. One view: no 32-bit redirection. Objects are not
// shared between threads; separate objects may be used at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::registry {

std::filesystem::path defaultRoot();

class Key {
public:
  // Opens "A\\B\\C" under the root key's folder; none when a part is missing,
  // empty, "." or "..", or holds a slash.
  static std::optional<Key> open(const std::filesystem::path& root, std::string_view rootKey, std::string_view path);
  // As open, making missing keys; none when a key cannot be made.
  static std::optional<Key> create(const std::filesystem::path& root, std::string_view rootKey, std::string_view path);

  // The value's 32 bits; none when it is missing or not a dword.
  std::optional<std::uint32_t> queryDword(std::string_view name) const;
  // Adds or replaces the value; false when the file cannot be written.
  [[nodiscard]] bool setDword(std::string_view name, std::uint32_t value) const;

  const std::filesystem::path& folder() const { return folder_; }

private:
  explicit Key(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

}  // namespace platform::registry
