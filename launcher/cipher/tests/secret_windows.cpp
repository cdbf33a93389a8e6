#include "secret_windows.h"

#include <cstring>
#include <utility>

#include "key_file.h"
#include "test_support.h"

namespace launcher::cipher::testing {

namespace {

std::uint64_t load(const std::uint8_t* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

}  // namespace

SecretWindows SecretWindows::ofKeyFiles(const std::filesystem::path& wrappingKey,
                                        const std::filesystem::path& distributionKey) {
  SecretWindows secrets;
  secrets.addKeyAndSchedule(generator::readKeyFile(wrappingKey));
  secrets.add(generator::readKeyFile(distributionKey));
  return secrets;
}

void SecretWindows::add(std::span<const std::uint8_t> secret) {
  for (std::size_t i = 0; i + kWindow <= secret.size(); ++i) windows_.insert(load(&secret[i]));
}

void SecretWindows::addKeyAndSchedule(const generator::Key256& key) {
  add(key);
  Bytes bytes;
  for (const auto& roundKey : generator::expandKey(key)) {
    bytes.insert(bytes.end(), roundKey.begin(), roundKey.end());
  }
  add(bytes);
  for (std::size_t word = 0; word < bytes.size(); word += 4) {
    std::swap(bytes[word], bytes[word + 3]);
    std::swap(bytes[word + 1], bytes[word + 2]);
  }
  add(bytes);
}

std::optional<std::size_t> SecretWindows::findIn(std::span<const std::uint8_t> data) const {
  for (std::size_t i = 0; i + kWindow <= data.size(); ++i) {
    if (windows_.contains(load(&data[i]))) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> SecretWindows::findIn(std::span<const std::byte> data) const {
  return findIn({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
}

std::optional<std::size_t> SecretWindows::findInFile(const std::filesystem::path& path) const {
  const Bytes content = readFileBytes(path);
  return findIn(std::span<const std::uint8_t>(content));
}

}  // namespace launcher::cipher::testing
