// Reference-counted, 32-byte aligned element blocks shared by the images,
// vectors and matrices (copy on write). Counts are atomic, so handles that
// share a block may live on different threads; a handle itself belongs to
// one thread at a time.
#pragma once

#include "rd/BError.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace RD {

using uchar = unsigned char;
using schar = signed char;
using ushort = unsigned short;

inline constexpr const char* allocTextC = "Could not alloc memory in BCountedMemCore()\n";

// Element count of a w x h block, computed in 64 bits; beyond int32 it is
// an allocation failure rather than a wrapped size.
inline int32_t checkedCount(int64_t n) {
  if (n > std::numeric_limits<int32_t>::max()) throw allocTextC;
  return static_cast<int32_t>(n);
}

template <class T>
struct BCountedMemCore {
  T* data = nullptr;
  int32_t count = 0;
  std::atomic<int32_t> refCount{1};
  bool external = false;

  explicit BCountedMemCore(int64_t n) {
    const int32_t c = checkedCount(n);
    count = c;
    if (c > 0) {
      const size_t bytes = (static_cast<size_t>(c) * sizeof(T) + 31) / 32 * 32;
      data = static_cast<T*>(std::aligned_alloc(32, bytes));
      if (!data) throw allocTextC;
    }
  }
  // Byte elements copied from a buffer.
  BCountedMemCore(const void* buffer, int64_t byteLength) : BCountedMemCore(byteLength / static_cast<int64_t>(sizeof(T))) {
    if (count > 0) std::memcpy(data, buffer, static_cast<size_t>(count) * sizeof(T));
  }
  BCountedMemCore(const BCountedMemCore&) = delete;
  BCountedMemCore& operator=(const BCountedMemCore&) = delete;
  ~BCountedMemCore() {
    if (refCount.load() <= 1 && !external) std::free(data);
  }

  BCountedMemCore* makeUnique() {
    if (refCount.load() < 2) return this;
    auto* copy = new BCountedMemCore(count);
    if (count > 0) std::memcpy(copy->data, data, static_cast<size_t>(count) * sizeof(T));
    release();
    return copy;
  }
  void retain() { refCount.fetch_add(1); }
  // Drops one owner; deletes the block when it was the last.
  void release() {
    if (refCount.fetch_sub(1) == 1) {
      refCount.store(0);
      delete this;
    }
  }
};

template <class T>
class BCountedMem {
 public:
  explicit BCountedMem(int64_t n = 0) : core(new BCountedMemCore<T>(n)), size(core->count) {}
  BCountedMem(const BCountedMem& o) : core(o.core), size(o.size) { core->retain(); }
  BCountedMem& operator=(const BCountedMem& o) {
    if (this != &o) {
      o.core->retain();
      core->release();
      core = o.core;
      size = o.size;
    }
    return *this;
  }
  ~BCountedMem() {
    core->release();
    core = nullptr;
  }

  const T* data() const { return core->data; }
  T* writableData() {
    core = core->makeUnique();
    return core->data;
  }
  int32_t count() const { return core->count; }
  int32_t refCount() const { return core->refCount.load(); }

 private:
  BCountedMemCore<T>* core;
  int32_t size;
};

}  // namespace RD
