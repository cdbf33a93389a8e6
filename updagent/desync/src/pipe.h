// An in-process pipe: one thread writes, another reads, with a bounded
// buffer between them. Closing either end wakes the other.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "updagent/desync/io.h"

namespace updagent::desync {

class Pipe {
 public:
  Pipe() : reader_(*this), writer_(*this) {}
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  Reader& ReadEnd() { return reader_; }
  Writer& WriteEnd() { return writer_; }
  void CloseWrite();
  void CloseRead();

 private:
  struct ReadSide final : Reader {
    explicit ReadSide(Pipe& p) : pipe(p) {}
    Result<size_t> Read(std::span<uint8_t> buf) override { return pipe.read(buf); }
    Pipe& pipe;
  };
  struct WriteSide final : Writer {
    explicit WriteSide(Pipe& p) : pipe(p) {}
    Result<size_t> Write(std::span<const uint8_t> buf) override { return pipe.write(buf); }
    Pipe& pipe;
  };

  Result<size_t> read(std::span<uint8_t> buf);
  Result<size_t> write(std::span<const uint8_t> buf);

  static constexpr size_t kCapacity = 1 << 16;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<uint8_t> bytes_;
  bool writeClosed_ = false;
  bool readClosed_ = false;
  ReadSide reader_;
  WriteSide writer_;
};

}  // namespace updagent::desync
