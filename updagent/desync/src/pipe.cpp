#include "pipe.h"

#include <algorithm>

namespace updagent::desync {

void Pipe::CloseWrite() {
  std::lock_guard lock(mu_);
  writeClosed_ = true;
  changed_.notify_all();
}

void Pipe::CloseRead() {
  std::lock_guard lock(mu_);
  readClosed_ = true;
  changed_.notify_all();
}

Result<size_t> Pipe::read(std::span<uint8_t> buf) {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return !bytes_.empty() || writeClosed_; });
  if (bytes_.empty()) return ErrEOF();
  size_t n = std::min(buf.size(), bytes_.size());
  std::copy_n(bytes_.begin(), n, buf.begin());
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  changed_.notify_all();
  return n;
}

Result<size_t> Pipe::write(std::span<const uint8_t> buf) {
  size_t done = 0;
  std::unique_lock lock(mu_);
  while (done < buf.size()) {
    changed_.wait(lock, [&] { return bytes_.size() < kCapacity || readClosed_; });
    if (readClosed_) return Result<size_t>(done, Error("io: read/write on closed pipe"));
    size_t n = std::min(buf.size() - done, kCapacity - bytes_.size());
    bytes_.insert(bytes_.end(), buf.begin() + static_cast<std::ptrdiff_t>(done),
                  buf.begin() + static_cast<std::ptrdiff_t>(done + n));
    done += n;
    changed_.notify_all();
  }
  return done;
}

}  // namespace updagent::desync
