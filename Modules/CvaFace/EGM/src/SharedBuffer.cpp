/*
 * Hands out slices of one heap block to registered owners and remembers the address of each
 * pointer variable it filled, so that reallocate can write new addresses into them when the block
 * is replaced. registerOwner and resetAndReserve set the fill mark back to 0, so slices of
 * different owners can overlay the same bytes. An owner must be registered before it can reserve,
 * and a slice reserved before registerHelpPointer can refer to it. The pointer variables must
 * outlive the registration, since reallocate writes through them.
 */
#include "EGM/SharedBuffer.h"

#include "core/Exception.h"
#include "core/Notification.h"

#include <sstream>

namespace kqegm {

namespace {

const char* const sharedBufferSourceC = "EGM/src/SharedBuffer";

[[noreturn]] void bufferFailure(const std::string& textA, const char* functionA) {
  throw kqxcp::Exception(textA.c_str(), sharedBufferSourceC, 0, functionA, nullptr, kqxcp::Exception::noCodeC);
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
  usedM = 0;
  return id;
}

// Only the record goes. The block and the fill mark stay, and later reallocations no longer write
// to this owner's variables.
void SharedBuffer::unregisterOwner(KQuint64 idA) { ownersM.erase(idA); }

void SharedBuffer::resetAndReserve(unsigned bytesA) {
  usedM = 0;
  // The block only grows: with 1024 bytes allocated, a request for 500 keeps it and the pointers
  // into it, while 2000 replaces it.
  if (allocatedM < bytesA) reallocate(bytesA);
}

void SharedBuffer::reserve(KQuint64 idA, unsigned bytesA, void** pointerVariableA) {
  // Summed in 64 bits: a request near 4 GiB must not wrap round into the block.
  const std::uint64_t total = std::uint64_t(usedM) + bytesA;
  // Filling the block exactly is allowed: with 1000 of 1024 bytes used, 24 more fit and 25 throw.
  // The block is not grown here, so resetAndReserve has to make it large enough beforehand.
  if (total > allocatedM)
    bufferFailure("SharedBuffer::reserve() the requested size > max allocated size." + std::to_string(total) +
                      " > alloc(" + std::to_string(allocatedM),
         "kqegm::SharedBuffer::reserve");
  if (bytesA != 0) {
    *pointerVariableA = memoryM + usedM;
    usedM += bytesA;
  } else {
    *pointerVariableA = nullptr;
  }
  auto owner = ownersM.find(idA);
  if (owner == ownersM.end()) {
    logInfo();
    bufferFailure(unknownBufferOwner(idA), "kqegm::SharedBuffer::reserve");
  }
  owner->second.slices[pointerVariableA] = bytesA;
}

const std::pair<void** const, std::pair<void**, int>>& SharedBuffer::registerHelpPointer(KQuint64 idA,
                                                                                          void** ownerPointerA,
                                                                                          int byteOffsetA,
                                                                                          void** helperA) {
  auto owner = ownersM.find(idA);
  if (owner == ownersM.end()) bufferFailure(unknownBufferOwner(idA), "kqegm::SharedBuffer::registerHelpPointer");
  // The key is the address of the owner's variable, not the address stored in it, so the caller
  // must pass the same variable it gave to reserve.
  if (!owner->second.slices.count(ownerPointerA)) {
    logInfo();
    std::ostringstream text;
    text << "The owner pointer (" << static_cast<const void*>(ownerPointerA) << ")  of id (" << idA << ") not exist.";
    bufferFailure(text.str(), "kqegm::SharedBuffer::registerHelpPointer");
  }
  *helperA = static_cast<std::uint8_t*>(*ownerPointerA) + byteOffsetA;
  auto& helpers = owner->second.helpers;
  // Registering a helper again replaces its target.
  helpers[helperA] = {ownerPointerA, byteOffsetA};
  return *helpers.find(helperA);
}

void SharedBuffer::reallocate(unsigned bytesA) {
  delete[] memoryM;
  // If new throws, the destructor then deletes null instead of the freed block.
  memoryM = nullptr;
  memoryM = new std::uint8_t[bytesA];  // contents are not kept
  allocatedM = bytesA;
  for (auto& [id, owner] : ownersM) {
    std::size_t offset = 0;
    for (auto& [variable, bytes] : owner.slices) {
      *variable = memoryM + offset;
      offset += bytes;
    }
    // Must follow the slice loop, because *target.first has to hold the new address already. A
    // helper 16 bytes into its slice stays 16 bytes into it.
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
