/*
 * Hands out slices of one byte block to registered owners and keeps their pointer variables valid
 * when the block moves. An owner registers, then calls reserve for each pointer variable and
 * registerHelpPointer for pointers into a slice. The block grows in resetAndReserve, not in
 * reserve, so the full size must be requested beforehand. All owners draw on the same bytes and
 * the same fill mark usedM, so the slices of different owners can overlap.
 */
#include "Feature/SharedBuffer.h"

#include "core/Notification.h"
#include "core/Throw.h"

#include <cstdint>
#include <new>
#include <source_location>
#include <sstream>

namespace kqegm {

namespace {

// Named as callers and logs know it: the buffer's source is the graph library's.
const char* const sharedBufferSourceC = "EGM/src/SharedBuffer";

[[noreturn]] void bufferFailure(const std::string& textA,
                                std::source_location whereA = std::source_location::current()) {
  kqxcp::throwError(textA, nullptr, {.source = sharedBufferSourceC}, whereA);
}

std::string unknownBufferOwner(KQuint64 idA) {
  return "Id (" + std::to_string(idA) + ") of the reference owner not exist.";
}

}  // namespace

SharedBuffer::SharedBuffer() { reallocate(1024); }

SharedBuffer::~SharedBuffer() { delete[] memoryM; }

KQuint64 SharedBuffer::registerOwner(const std::string& nameA) {
  const KQuint64 id = ++ownerCounterM;
  ownersM[id] = SharedBufferOwner{{}, {}, nameA};
  // Rewinding lets the new owner lay its slices over those of earlier owners, whose pointers still
  // refer to the same bytes. Contents therefore do not outlast another owner's writes.
  usedM = 0;
  return id;
}

// Pointer variables must be unregistered before they die, because reallocate writes through their
// stored addresses. usedM is left alone, and an unknown id erases nothing.
void SharedBuffer::unregisterOwner(KQuint64 idA) { ownersM.erase(idA); }

void SharedBuffer::resetAndReserve(std::uint64_t bytesA) {
  usedM = 0;
  // Growing moves the block and loses its contents; a smaller request keeps the block as it is.
  if (allocatedM < bytesA) reallocate(bytesA);
}

void SharedBuffer::reserve(KQuint64 idA, std::uint64_t bytesA, void** pointerVariableA) {
  // A request beyond the block is refused before the sum could wrap round.
  if (bytesA > allocatedM - usedM) {
    // With 1000 of 1024 bytes used, a request for 100 exceeds the 24 left and the text shows 1100.
    // A sum beyond 64 bits is written as two terms instead.
    const std::string total =
        bytesA > UINT64_MAX - usedM ? std::to_string(usedM) + " + " + std::to_string(bytesA) : std::to_string(usedM + bytesA);
    bufferFailure("SharedBuffer::reserve() the requested size > max allocated size." + total + " > alloc(" +
                      std::to_string(allocatedM));
  }
  if (bytesA != 0) {
    *pointerVariableA = memoryM + usedM;
    usedM += bytesA;
  } else {
    *pointerVariableA = nullptr;
  }
  auto owner = ownersM.find(idA);
  if (owner == ownersM.end()) {
    logInfo();
    bufferFailure(unknownBufferOwner(idA));
  }
  // The variable's address is the key, so reserving again for the same variable replaces its
  // recorded size.
  owner->second.slices[pointerVariableA] = bytesA;
}

// The owner pointer must already have a slice under this id. Storing the offset instead of the
// address lets reallocate rebuild the helper after a move.
const std::pair<void** const, std::pair<void**, int>>& SharedBuffer::registerHelpPointer(KQuint64 idA,
                                                                                          void** ownerPointerA,
                                                                                          int byteOffsetA,
                                                                                          void** helperA) {
  auto owner = ownersM.find(idA);
  if (owner == ownersM.end()) bufferFailure(unknownBufferOwner(idA));
  if (!owner->second.slices.count(ownerPointerA)) {
    logInfo();
    std::ostringstream text;
    text << "The owner pointer (" << static_cast<const void*>(ownerPointerA) << ")  of id (" << idA << ") not exist.";
    bufferFailure(text.str());
  }
  *helperA = static_cast<std::uint8_t*>(*ownerPointerA) + byteOffsetA;
  auto& helpers = owner->second.helpers;
  helpers[helperA] = {ownerPointerA, byteOffsetA};
  return *helpers.find(helperA);
}

void SharedBuffer::reallocate(std::uint64_t bytesA) {
  if (bytesA > std::uint64_t(PTRDIFF_MAX)) throw std::bad_alloc();
  // The new block first: when it cannot be had, the old one stays in use.
  auto* block = new std::uint8_t[std::size_t(bytesA)];  // contents are not kept
  delete[] memoryM;
  memoryM = block;
  allocatedM = bytesA;
  for (auto& [id, owner] : ownersM) {
    std::uint64_t offset = 0;
    // Slices are packed in the container's iteration order, which need not be the order of the
    // reserve calls.
    for (auto& [variable, bytes] : owner.slices) {
      *variable = memoryM + offset;
      offset += bytes;
    }
    // Helpers come after the slices because they are computed from the owner pointers just
    // rewritten.
    for (auto& [helper, target] : owner.helpers) *helper = static_cast<std::uint8_t*>(*target.first) + target.second;
  }
}

std::string SharedBuffer::infoText() const {
  std::ostringstream text;
  const void* start = memoryM;
  text << "<info\n" << "Buffersize          : " << allocatedM << "\n";
  if (memoryM) {
    text << "Bufferstart = \"" << start << "\"\n";
    text << "Bufferend   = \"" << static_cast<const void*>(memoryM + allocatedM) << "\" >\n";
  }
  for (const auto& [id, owner] : ownersM) {
    text << "<map id = \"" << id << "  (" << owner.name << ") \" >\n";
    text << "<owner>\n" << "pointerToMemoryMember --> startPtrOfAllocMem size\n";
    for (const auto& [variable, bytes] : owner.slices)
      text << " ownerAddr " << static_cast<const void*>(variable) << "-->" << *variable << " size " << bytes << "\n";
    text << "</owner>\n" << "<helper>\n";
    for (const auto& [helper, target] : owner.helpers)
      text << "HelpAddr " << static_cast<const void*>(helper) << "-->" << *helper << " ownerAddr "
           << static_cast<const void*>(target.first) << "-->" << *target.first << " offset " << target.second << "\n";
    text << "</helper>\n" << "</map>\n";
  }
  text << "</info>\n";
  return text.str();
}

void SharedBuffer::logInfo() const { kqntc::log << infoText() << kqntc::notify; }

}  // namespace kqegm
