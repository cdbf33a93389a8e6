#include "face/cascades/TableFile.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <memory>

namespace Calder {
namespace {

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t n = std::min<size_t>(bytes.size() - done, 1u << 30);
    crc = crc32(crc, bytes.data() + done, static_cast<uInt>(n));
    done += n;
  }
  return static_cast<uint32_t>(crc);
}

uint32_t U32At(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t U16At(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::vector<uint8_t> WrapTable(TableKind kind, std::span<const uint8_t> payload) {
  std::vector<uint8_t> out = {'C', 'V', 'T', 'B'};
  out.reserve(kTableHeaderBytes + payload.size());
  PutU16(out, kTableVersion);
  PutU16(out, static_cast<uint16_t>(kind));
  PutU32(out, static_cast<uint32_t>(payload.size()));
  PutU32(out, Crc32(payload));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::span<const uint8_t> UnwrapTable(const std::string& name, std::span<const uint8_t> file, TableKind kind) {
  const auto fail = [&](const std::string& what) { throw TableError("table file " + name + ": " + what); };
  if (file.size() < kTableHeaderBytes)
    fail("header: " + std::to_string(file.size()) + " bytes, shorter than the 16-byte header");
  if (file[0] != 'C' || file[1] != 'V' || file[2] != 'T' || file[3] != 'B') fail("header: magic is not CVTB");
  const uint16_t version = U16At(file, 4);
  if (version != kTableVersion) fail("header: version " + std::to_string(version) + " is not 1");
  const uint16_t storedKind = U16At(file, 6);
  if (storedKind != static_cast<uint16_t>(kind))
    fail("header: kind " + std::to_string(storedKind) + " where " + std::to_string(static_cast<int>(kind)) +
         " is expected");
  const uint32_t length = U32At(file, 8);
  if (length != file.size() - kTableHeaderBytes)
    fail("header: payload length " + std::to_string(length) + " but " +
         std::to_string(file.size() - kTableHeaderBytes) + " bytes follow the header");
  const std::span<const uint8_t> payload = file.subspan(kTableHeaderBytes);
  const uint32_t crc = U32At(file, 12);
  if (Crc32(payload) != crc) fail("header: CRC-32 of the payload does not match");
  return payload;
}

std::vector<uint8_t> ReadTableFile(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) throw TableError("table file " + path + ": cannot be opened");
  if (std::fseek(f.get(), 0, SEEK_END) != 0) throw TableError("table file " + path + ": cannot be read");
  const long size = std::ftell(f.get());
  if (size < 0) throw TableError("table file " + path + ": cannot be read");
  if (static_cast<unsigned long>(size) > kTableFileMaxBytes)
    throw TableError("table file " + path + ": " + std::to_string(size) + " bytes, larger than any table");
  std::rewind(f.get());
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
    throw TableError("table file " + path + ": cannot be read");
  return bytes;
}

bool LoadInstalledTable(const std::string& directory, const char* file, const std::string& what, bool plural,
                        const std::function<void(const std::string& path, std::span<const uint8_t> bytes)>& build,
                        std::string* error) {
  const std::string path = directory + "/" + file;
  std::string reason;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "not available: the " + what + " " + path + (plural ? " are" : " is") + " not installed";
  } else {
    try {
      build(path, ReadTableFile(path));
      return true;
    } catch (const TableError& e) {
      reason = e.what();
    } catch (const std::bad_alloc&) {
      reason = "table file " + path + ": out of memory";
    }
  }
  if (error) *error = reason;
  return false;
}

void TableReader::Require(size_t n, const std::string& entry) const {
  if (Remaining() < n)
    Fail(entry, "needs " + std::to_string(n) + " bytes, " + std::to_string(Remaining()) + " left (truncated)");
}

void TableReader::Fail(const std::string& entry, const std::string& what) const {
  throw TableError("table file " + name_ + ": " + entry + ": " + what);
}

int32_t TableReader::I32(const std::string& entry) {
  Require(4, entry);
  const uint32_t v = U32At(bytes_, pos_);
  pos_ += 4;
  return static_cast<int32_t>(v);
}

int16_t TableReader::I16(const std::string& entry) {
  Require(2, entry);
  const uint16_t v = U16At(bytes_, pos_);
  pos_ += 2;
  return static_cast<int16_t>(v);
}

void TableReader::I16Array(int16_t* out, size_t count, const std::string& entry) {
  if (count > Remaining() / 2) Require(count * 2, entry);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(U16At(bytes_, pos_ + 2 * i));
  pos_ += 2 * count;
}

void TableWriter::I32(int32_t v) { PutU32(bytes_, static_cast<uint32_t>(v)); }
void TableWriter::I16(int16_t v) { PutU16(bytes_, static_cast<uint16_t>(v)); }

}  // namespace Calder
