// The 8-byte windows of keys and key schedules, and a scan of data for any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <unordered_set>

#include "aes_reference.h"

namespace launcher::cipher::testing {

class SecretWindows {
 public:
  static constexpr std::size_t kWindow = 8;

  // The wrapping key with its schedule, and the distribution key, read from key files.
  static SecretWindows ofKeyFiles(const std::filesystem::path& wrappingKey,
                                  const std::filesystem::path& distributionKey);

  void add(std::span<const std::uint8_t> secret);
  // The key and its whole schedule, as bytes and as 32-bit words of the other byte order.
  void addKeyAndSchedule(const generator::Key256& key);

  // Offset of the first window found.
  std::optional<std::size_t> findIn(std::span<const std::uint8_t> data) const;
  std::optional<std::size_t> findIn(std::span<const std::byte> data) const;
  std::optional<std::size_t> findInFile(const std::filesystem::path& path) const;

 private:
  std::unordered_set<std::uint64_t> windows_;
};

}  // namespace launcher::cipher::testing
