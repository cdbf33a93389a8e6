#include "updagent/desync/io.h"

#include <algorithm>
#include <cstring>

namespace updagent::desync {

Error ErrEOF() { return Error("EOF", "EOF"); }
Error ErrUnexpectedEOF() { return Error("unexpected EOF", "ErrUnexpectedEOF"); }

Error ReadFull(Reader& r, std::span<uint8_t> buf) {
  size_t done = 0;
  while (done < buf.size()) {
    Result<size_t> n = r.Read(buf.subspan(done));
    if (!n.ok()) {
      if (n.error().ShortName() != "EOF") return n.error();
      return done == 0 ? ErrEOF() : ErrUnexpectedEOF();
    }
    done += *n;
  }
  return {};
}

Result<std::vector<uint8_t>> ReadAll(Reader& r) {
  std::vector<uint8_t> out;
  uint8_t block[65536];
  for (;;) {
    Result<size_t> n = r.Read(block);
    if (!n.ok()) {
      if (n.error().ShortName() == "EOF") return out;
      return n.error();
    }
    out.insert(out.end(), block, block + *n);
  }
}

Result<size_t> MemoryReader::Read(std::span<uint8_t> buf) {
  if (pos_ >= data_.size()) return ErrEOF();
  size_t n = std::min(buf.size(), data_.size() - pos_);
  std::memcpy(buf.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

Result<size_t> VectorWriter::Write(std::span<const uint8_t> buf) {
  bytes_.insert(bytes_.end(), buf.begin(), buf.end());
  return buf.size();
}

Result<size_t> BufferedReader::Read(std::span<uint8_t> buf) {
  if (begin_ == end_) {
    // Large reads bypass the buffer.
    if (buf.size() >= buf_.size()) return inner_.Read(buf);
    Result<size_t> n = inner_.Read(buf_);
    if (!n.ok()) return n.error();
    begin_ = 0;
    end_ = *n;
  }
  size_t n = std::min(buf.size(), end_ - begin_);
  std::memcpy(buf.data(), buf_.data() + begin_, n);
  begin_ += n;
  return n;
}

Result<size_t> BufferedWriter::Write(std::span<const uint8_t> buf) {
  if (failed_) return Result<size_t>(0, failed_);
  if (buf_.size() + buf.size() > buf_.capacity()) {
    if (Error err = Flush()) return Result<size_t>(0, err);
    if (buf.size() >= buf_.capacity()) {
      Result<size_t> n = inner_.Write(buf);
      if (!n.ok()) failed_ = n.error();
      return n;
    }
  }
  buf_.insert(buf_.end(), buf.begin(), buf.end());
  return buf.size();
}

Error BufferedWriter::Flush() {
  if (failed_) return failed_;
  if (buf_.empty()) return {};
  Result<size_t> n = inner_.Write(buf_);
  buf_.clear();
  if (!n.ok()) failed_ = n.error();
  return failed_;
}

Result<size_t> LimitedReader::Read(std::span<uint8_t> buf) {
  if (left_ == 0) return ErrEOF();
  if (buf.size() > left_) buf = buf.first(left_);
  Result<size_t> n = inner_.Read(buf);
  if (n.ok()) left_ -= *n;
  return n;
}

}  // namespace updagent::desync
