/*
 * Keeps the list of keys under removal in one small binary file, which is the only state besides
 * the path. record() serialises the keys and replaces the file in one rename, pending() reads them
 * back after checking the size, and clear() deletes the file.
 */
#include "RemovalIntent.h"

#include "FrameworkError.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr std::size_t keyBytesC = 16;
// Bounds the file size that pending() will load: 16777216 keys of 16 bytes plus the 4 count bytes.
constexpr std::size_t maxKeysC = 1u << 24;
}  // namespace

namespace wtcva {

RemovalIntent::RemovalIntent(std::string folderA) : pathM(std::move(folderA) + "/removal.intent") {}

void RemovalIntent::record(const std::vector<wtidy::IdRecordKey>& keysA) const {
  std::string bytes;
  // Shifting makes the byte order independent of the host: the value 0x0102 with size 4 becomes 02
  // 01 00 00.
  auto put = [&bytes](unsigned long long valueA, int sizeA) {
    for (int i = 0; i < sizeA; ++i) bytes.push_back(static_cast<char>((valueA >> (8 * i)) & 0xFF));
  };
  put(keysA.size(), 4);
  for (const wtidy::IdRecordKey& key : keysA) {
    put(key.personId(), 8);
    put(key.transactionId(), 8);
  }
  const std::string temporary = pathM + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the test below also catches write errors that show up
    // only then.
    out.close();
    if (!out) kqxcp::throwError("Cannot write the removal record " + temporary, revisionC);
  }
  if (std::rename(temporary.c_str(), pathM.c_str()) != 0) {
    kqxcp::throwError("Cannot rename the removal record " + temporary + " to " + pathM, revisionC);
  }
}

std::optional<std::vector<wtidy::IdRecordKey>> RemovalIntent::pending() const {
  std::error_code error;
  if (!std::filesystem::exists(pathM, error)) return std::vector<wtidy::IdRecordKey>{};
  const auto size = std::filesystem::file_size(pathM, error);
  if (error || size < 4 || size > 4 + maxKeysC * keyBytesC) return std::nullopt;
  std::ifstream in(pathM, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failed open or a short read leaves fewer bytes than the file size and ends here.
  if (bytes.size() != size) return std::nullopt;
  auto get = [&bytes](std::size_t offsetA, int sizeA) {
    unsigned long long value = 0;
    // Without the unsigned char cast, a byte such as 0xFF could be sign-extended where char is
    // signed and set all higher bits of the value.
    for (int i = 0; i < sizeA; ++i) value |= static_cast<unsigned long long>(static_cast<unsigned char>(bytes[offsetA + i])) << (8 * i);
    return value;
  };
  const std::size_t count = get(0, 4);
  // The count must explain the size exactly: 2 keys need 4 + 2 * 16 = 36 bytes. This also keeps
  // the offsets below inside the string.
  if (bytes.size() != 4 + count * keyBytesC) return std::nullopt;
  std::vector<wtidy::IdRecordKey> keys;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = 4 + k * keyBytesC;
    keys.emplace_back(get(at, 8), get(at + 8, 8));
  }
  return keys;
}

void RemovalIntent::clear() const {
  std::error_code error;
  // Removing a file that does not exist sets no error, so clear() may be called when nothing was
  // recorded.
  std::filesystem::remove(pathM, error);
  if (error) kqxcp::throwError("Cannot remove the removal record " + pathM + ": " + error.message(), revisionC);
}

}  // namespace wtcva
