// Byte streams of the chunk store package: a small reader/writer pair in the
// style of Go's io.Reader and io.Writer, with in-memory and buffered forms.
//
// A stream belongs to one thread at a time; none of these classes lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "updagent/error.h"

namespace updagent::desync {

// End of input before the first byte of a read ("EOF"), and within a read
// that needed more bytes ("unexpected EOF").
Error ErrEOF();
Error ErrUnexpectedEOF();

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads at least one byte and at most buf.size(); at the end of input it
  // answers ErrEOF(). REQUIRES: !buf.empty().
  virtual Result<size_t> Read(std::span<uint8_t> buf) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of buf or fails; the count is given together with the error.
  virtual Result<size_t> Write(std::span<const uint8_t> buf) = 0;
};

// Fills buf completely: ErrEOF() when the stream ends before the first byte,
// ErrUnexpectedEOF() when it ends later, or the stream's own error.
Error ReadFull(Reader& r, std::span<uint8_t> buf);

// Reads the stream to its end.
Result<std::vector<uint8_t>> ReadAll(Reader& r);

// Reads from a byte string that it owns.
class MemoryReader final : public Reader {
 public:
  explicit MemoryReader(std::vector<uint8_t> data) : data_(std::move(data)) {}
  Result<size_t> Read(std::span<uint8_t> buf) override;

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

// Appends everything written to a byte string.
class VectorWriter final : public Writer {
 public:
  Result<size_t> Write(std::span<const uint8_t> buf) override;
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// A read buffer in front of another stream (which must outlive it).
class BufferedReader final : public Reader {
 public:
  explicit BufferedReader(Reader& inner, size_t size = 65536) : inner_(inner), buf_(size) {}
  Result<size_t> Read(std::span<uint8_t> buf) override;

 private:
  Reader& inner_;
  std::vector<uint8_t> buf_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

// A write buffer in front of another stream; Flush passes the rest on.
class BufferedWriter final : public Writer {
 public:
  explicit BufferedWriter(Writer& inner, size_t size = 65536) : inner_(inner) { buf_.reserve(size); }
  Result<size_t> Write(std::span<const uint8_t> buf) override;
  Error Flush();

 private:
  Writer& inner_;
  std::vector<uint8_t> buf_;
  Error failed_;
};

// Yields at most `limit` bytes of another stream, then ErrEOF().
class LimitedReader final : public Reader {
 public:
  LimitedReader(Reader& inner, uint64_t limit) : inner_(inner), left_(limit) {}
  Result<size_t> Read(std::span<uint8_t> buf) override;
  uint64_t Left() const { return left_; }

 private:
  Reader& inner_;
  uint64_t left_;
};

}  // namespace updagent::desync
