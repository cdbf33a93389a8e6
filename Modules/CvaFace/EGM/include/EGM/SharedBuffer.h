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
  std::map<void**, unsigned> slices;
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
  // is smaller.
  void resetAndReserve(unsigned bytesA);
  // The next slice of bytesA bytes (null for 0) into *pointerVariableA.
  // Throws kqxcp::Exception when it does not fit or the owner is unknown.
  void reserve(KQuint64 idA, unsigned bytesA, void** pointerVariableA);
  template <class T>
  void reserve(KQuint64 idA, unsigned countA, T** pointerVariableA) {
    reserve(idA, unsigned(countA * sizeof(T)), reinterpret_cast<void**>(pointerVariableA));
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

  unsigned allocated() const { return allocatedM; }
  unsigned used() const { return usedM; }

private:
  void reallocate(unsigned bytesA);

  KQuint32 ownerCounterM = 0;
  std::map<KQuint64, SharedBufferOwner> ownersM;
  unsigned allocatedM = 0;
  std::uint8_t* memoryM = nullptr;
  unsigned usedM = 0;
};

}  // namespace kqegm
