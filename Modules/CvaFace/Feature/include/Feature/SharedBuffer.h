// One growable block of scratch memory that several algorithm objects use in
// turn. An owner reserves slices by handing over the addresses of its own
// pointer variables (and helper pointers at offsets into them); whenever the
// block is reallocated every registered variable is rewritten to point into
// the new block. Every owner lays out its slices from the block's start, so
// owners' slices overlap; contents survive neither a reallocation nor a new
// reservation cycle. One thread at a time.
#pragma once

#include "core/KQtypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace kqegm {

struct SharedBufferOwner {
  // Address of the user's pointer variable -> byte count.
  std::map<void**, std::uint64_t> slices;
  // Address of a helper pointer variable -> (owner pointer variable, byte offset).
  std::map<void**, std::pair<void**, int>> helpers;
  std::string name;
};

class SharedBuffer {
public:
  SharedBuffer();
  SharedBuffer(const SharedBuffer&) = delete;
  SharedBuffer& operator=(const SharedBuffer&) = delete;
  // Registered pointer variables are not touched.
  ~SharedBuffer();

  KQuint64 registerOwner(const std::string& nameA);
  // An unknown id is ignored.
  void unregisterOwner(KQuint64 idA);
  void clear() { usedM = 0; }
  // Starts a reservation cycle; grows the block to exactly bytesA when it
  // is smaller (std::bad_alloc when that cannot be had).
  void resetAndReserve(std::uint64_t bytesA);
  // The next slice of bytesA bytes (null for 0) into *pointerVariableA.
  // Throws kqxcp::Exception when it does not fit or the owner is unknown.
  // Sizes are 64-bit: no request wraps round into the block.
  void reserve(KQuint64 idA, std::uint64_t bytesA, void** pointerVariableA);
  template <class T>
  void reserve(KQuint64 idA, std::uint64_t countA, T** pointerVariableA) {
    const std::uint64_t bytes =
        countA > UINT64_MAX / sizeof(T) ? UINT64_MAX : countA * std::uint64_t(sizeof(T));
    reserve(idA, bytes, reinterpret_cast<void**>(pointerVariableA));
  }
  // *helperA = *ownerPointerA + byteOffsetA, kept so after reallocations.
  // Throws kqxcp::Exception for an unknown owner or an owner pointer
  // variable the owner has not reserved through.
  const std::pair<void** const, std::pair<void**, int>>& registerHelpPointer(KQuint64 idA, void** ownerPointerA,
                                                                              int byteOffsetA, void** helperA);
  template <class T>
  const std::pair<void** const, std::pair<void**, int>>& registerHelpPointer(KQuint64 idA, T** ownerPointerA,
                                                                              unsigned countA, T** helperA) {
    return registerHelpPointer(idA, reinterpret_cast<void**>(ownerPointerA), int(countA * sizeof(T)),
                               reinterpret_cast<void**>(helperA));
  }
  // The buffer's state on the log channel.
  void logInfo() const;
  std::string infoText() const;

  std::uint64_t allocated() const { return allocatedM; }
  std::uint64_t used() const { return usedM; }

private:
  void reallocate(std::uint64_t bytesA);

  KQuint32 ownerCounterM = 0;
  std::map<KQuint64, SharedBufferOwner> ownersM;
  std::uint64_t allocatedM = 0;
  std::uint8_t* memoryM = nullptr;
  std::uint64_t usedM = 0;
};

}  // namespace kqegm
