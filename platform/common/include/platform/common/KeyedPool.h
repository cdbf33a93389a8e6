// Keyed work buffers: per pyramid level a pool of equal-sized slots carved
// from one caller-owned block, each free or holding one key and the stamp of
// the stage that took it. Taking or giving back a buffer only changes keys;
// nothing is allocated. Every operation names the level first, then the key.
// One thread per pool; nothing is locked.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

template <int Capacity>
class KeyedPool {
 public:
  static constexpr int kFree = -1;
  struct Slot {
    std::uint8_t* buffer = nullptr;
    int key = kFree;
    int stamp = kFree;
    // Not handed out since it was carved (callers that zero on first use).
    bool fresh = false;
  };

  // The number of slots searched, 0 .. Capacity (the caller clamps).
  void setCount(int count) { count_ = count; }
  int count() const { return count_; }
  // Every slot free and without a buffer, the high-water mark 0; the count stays.
  void clear() {
    slots_.fill(Slot{});
    highWater_ = 0;
  }
  // Every slot loses its buffer (the block is gone); keys, stamps and the
  // high-water mark stay until clear().
  void forgetBuffers() {
    for (Slot& slot : slots_) slot.buffer = nullptr;
  }
  // Gives the first count() slots consecutive pieces of slotBytes from
  // base, free and fresh; the others none. Returns the byte after the last piece.
  std::uint8_t* carve(std::uint8_t* base, std::size_t slotBytes) {
    slotBytes_ = slotBytes;
    for (int s = 0; s < Capacity; ++s) {
      const bool used = s < count_;
      slots_[s] = Slot{used ? base : nullptr, kFree, kFree, used};
      if (used) base += slotBytes;
    }
    return base;
  }
  std::size_t slotBytes() const { return slotBytes_; }

  // The slot holding key, or -1.
  int slotOf(int key) const {
    for (int s = 0; s < count_; ++s)
      if (slots_[s].key == key) return s;
    return -1;
  }
  // The buffer of key, or null.
  std::uint8_t* find(int key) const {
    const int s = slotOf(key);
    return s < 0 ? nullptr : slots_[s].buffer;
  }
  // The slot of key: the one holding it (its stamp unchanged), else the
  // first free slot, given key and stamp, which raises the high-water mark
  // to the slots in use; *taken tells which. -1 when no free slot has a buffer.
  int acquire(int key, int stamp, bool* taken = nullptr) {
    if (taken != nullptr) *taken = false;
    int used = 0, freeSlot = -1;
    for (int s = 0; s < count_; ++s) {
      if (slots_[s].key == key) return s;
      if (slots_[s].key != kFree) {
        ++used;
      } else if (freeSlot < 0) {
        freeSlot = s;
      }
    }
    if (freeSlot < 0 || slots_[freeSlot].buffer == nullptr) return -1;
    highWater_ = std::max(highWater_, used + 1);
    slots_[freeSlot].key = key;
    slots_[freeSlot].stamp = stamp;
    if (taken != nullptr) *taken = true;
    return freeSlot;
  }
  // Frees the slot of key; its index, or -1 when none held it.
  int release(int key) {
    const int s = slotOf(key);
    if (s >= 0) slots_[s].key = slots_[s].stamp = kFree;
    return s;
  }
  // Frees every slot whose stamp is at least stamp.
  void releaseFromStamp(int stamp) {
    for (Slot& slot : slots_)
      if (slot.key != kFree && slot.stamp >= stamp) slot.key = slot.stamp = kFree;
  }

  Slot& slot(int s) { return slots_[s]; }
  const Slot& slot(int s) const { return slots_[s]; }
  int highWater() const { return highWater_; }

 private:
  std::array<Slot, Capacity> slots_{};
  int count_ = 0;
  int highWater_ = 0;
  std::size_t slotBytes_ = 0;
};

// One pool per level.
template <int Levels, int Capacity>
class KeyedPools {
 public:
  using Pool = KeyedPool<Capacity>;

  Pool& level(int n) { return pools_[n]; }
  const Pool& level(int n) const { return pools_[n]; }
  void clear() {
    for (Pool& p : pools_) p.clear();
  }
  int slotOf(int level, int key) const { return pools_[level].slotOf(key); }
  std::uint8_t* find(int level, int key) const { return pools_[level].find(key); }
  int acquire(int level, int key, int stamp, bool* taken = nullptr) { return pools_[level].acquire(key, stamp, taken); }
  int release(int level, int key) { return pools_[level].release(key); }
  void releaseFromStamp(int stamp) {
    for (Pool& p : pools_) p.releaseFromStamp(stamp);
  }

 private:
  std::array<Pool, Levels> pools_{};
};

}  // namespace platform
