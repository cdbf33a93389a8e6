/*
 * Checks how one memory block is handed out in slices to several owners, and what becomes of the
 * callers' pointers when the block grows. An owner id from registerOwner comes first; reserve then
 * writes a slice address into a pointer variable, and registerHelpPointer ties a further pointer
 * to an offset within such a slice. The buffer rewrites these variables when it reallocates, so
 * they must stay alive as long as their owner is registered. The last test runs failing calls of
 * the buffer, the factories and the transforms and compares the origin their exceptions report.
 */
#include "Feature/SharedBuffer.h"

#include "Feature/FeatureSimFactory.h"
#include "Feature/GaborTransform.h"
#include "Feature/SpaceGaborTrafo.h"
#include "Feature/TransformFactory.h"
#include "core/Exception.h"
#include "platform/testsupport.h"

#include "../../EGM/tests/FaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using kqegm::SharedBuffer;
using facetest::thrownText;

TEST(SharedBufferTest, SlicesFromTheStartPerOwnerAndRefusals) {
  SharedBuffer buffer;
  // A new buffer already holds 1024 bytes, so 1025 is the smallest request that does not fit.
  EXPECT_EQ(buffer.allocated(), 1024u);
  const KQuint64 first = buffer.registerOwner("first");
  void* tooLarge = nullptr;
  EXPECT_EQ(thrownText([&] { buffer.reserve(first, 1025, &tooLarge); })
                .rfind("SharedBuffer::reserve() the requested size > max allocated size.1025 > alloc(1024", 0),
            0u);
  // A total beyond 32 bits is refused, not wrapped round into the block.
  buffer.resetAndReserve(0);
  // 16 bytes are taken first so that the next request passes 32 bits: 16 + 4294967295 would wrap
  // to 15. The refused call must leave used() at 16.
  void* small = nullptr;
  buffer.reserve(first, 16, &small);
  EXPECT_FALSE(thrownText([&] { buffer.reserve(first, std::numeric_limits<unsigned>::max(), &tooLarge); }).empty());
  EXPECT_EQ(buffer.used(), 16u);

  float* a = nullptr;
  double* b = nullptr;
  // clear() gives the space back but keeps the owner, so the id still works. Slices are packed
  // without gaps: b begins 25 * 4 = 100 bytes after a.
  buffer.clear();
  buffer.reserve(first, 25u, &a);  // 100 bytes
  buffer.reserve(first, 10u, &b);  // 80 bytes
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(b) - reinterpret_cast<std::uint8_t*>(a), 100);
  const KQuint64 second = buffer.registerOwner("second");
  EXPECT_EQ(second, first + 1);
  void* c = nullptr;
  buffer.reserve(second, 100, &c);
  EXPECT_EQ(c, static_cast<void*>(a));  // both owners start at the block's start

  // Starts out non-null so that the check shows reserve() itself storing a null pointer for 0
  // bytes.
  void* zero = &zero;
  buffer.reserve(second, 0, &zero);
  EXPECT_EQ(zero, nullptr);

  void* helper = nullptr;
  void* stranger = nullptr;
  // The owner is looked up even for 0 bytes, so an unknown id cannot pass as an empty request.
  EXPECT_EQ(thrownText([&] { buffer.reserve(99, 0, &stranger); }).rfind("Id (99) of the reference owner not exist.", 0),
            0u);
  EXPECT_NE(thrownText([&] { buffer.registerHelpPointer(99, &c, 4, &helper); })
                .find("Id (99) of the reference owner not exist."),
            std::string::npos);
  // The owner exists here, but no slice was stored in stranger, so the base pointer is what is
  // refused. The message holds an address that can change from run to run, hence the checks on its
  // fixed parts.
  const std::string text = thrownText([&] { buffer.registerHelpPointer(second, &stranger, 4, &helper); });
  EXPECT_NE(text.find(")  of id (2) not exist."), std::string::npos) << text;
  EXPECT_NE(text.find("The owner pointer (0x"), std::string::npos) << text;
  buffer.unregisterOwner(12345);  // never given out: nothing happens
}

// Sizes are 64-bit: requests whose 32-bit byte count would wrap round are
// refused with their true size.
TEST(SharedBufferTest, OversizedRequestsAreRefusedWithTheirSize) {
  SharedBuffer buffer;
  const KQuint64 id = buffer.registerOwner("large");
  double* values = nullptr;
  // 0x20000000 doubles of 8 bytes are 4294967296 bytes, which would be 0 in 32 bits and seem to
  // fit.
  EXPECT_EQ(thrownText([&] { buffer.reserve(id, 0x20000000u, &values); })
                .rfind("SharedBuffer::reserve() the requested size > max allocated size.4294967296 > alloc(1024", 0),
            0u);
  EXPECT_EQ(values, nullptr);
  void* some = nullptr;
  buffer.reserve(id, 24, &some);
  // Here the sum would wrap even in 64 bits: 24 + 18446744073709551615 gives 23. The message lists
  // both parts instead of a total.
  EXPECT_EQ(thrownText([&] { buffer.reserve(id, UINT64_MAX, &some); })
                .rfind("SharedBuffer::reserve() the requested size > max allocated size.24 + 18446744073709551615 > "
                       "alloc(1024",
                       0),
            0u);
  float* floats = nullptr;
  // This time the multiplication would wrap: UINT64_MAX / 2 floats of 4 bytes become 2^64 - 4, and
  // adding the 24 bytes in use would give 20.
  EXPECT_FALSE(thrownText([&] { buffer.reserve(id, UINT64_MAX / 2, &floats); }).empty());
  EXPECT_EQ(buffer.used(), 24u);
  EXPECT_THROW(buffer.resetAndReserve(UINT64_MAX), std::bad_alloc);
  EXPECT_EQ(buffer.allocated(), 1024u);  // the old block stays in use
  // This succeeds only if the 24 bytes used before no longer count after the refused
  // resetAndReserve, as 24 + 1024 would not fit.
  buffer.reserve(id, 1024, &some);
  std::fill_n(static_cast<std::uint8_t*>(some), 1024, std::uint8_t(1));
}

TEST(SharedBufferTest, ReallocationRewritesEveryRegisteredPointer) {
  SharedBuffer buffer;
  // Pointer variables in an array so that their address order is known.
  void* firstSlices[3] = {};
  void* secondSlices[2] = {};
  float* helper = nullptr;
  const KQuint64 first = buffer.registerOwner("first");
  // Reserved in the order 2, 0, 1, slice 2 lies at offset 0 and slice 0 at offset 100 for now.
  // This differs from the address order of the variables, so the new layout after growth can be
  // told from the old one.
  buffer.reserve(first, 100, &firstSlices[2]);
  buffer.reserve(first, 50, &firstSlices[0]);
  buffer.reserve(first, 0, &firstSlices[1]);
  // The offset counts elements, not bytes: 3 floats are the 12 bytes seen below and in the info
  // text.
  buffer.registerHelpPointer<float>(first, reinterpret_cast<float**>(&firstSlices[2]), 3u, &helper);
  const KQuint64 second = buffer.registerOwner("second");
  buffer.reserve(second, 30, &secondSlices[1]);
  buffer.reserve(second, 20, &secondSlices[0]);

  void* const before = firstSlices[2];
  buffer.resetAndReserve(1024);  // not above the allocation: nothing moves
  EXPECT_EQ(firstSlices[2], before);

  buffer.resetAndReserve(4096);
  EXPECT_EQ(buffer.allocated(), 4096u);
  // Slice 0 has the lowest variable address, so it now leads the block with its 50 bytes. The
  // empty slice 1 takes no room, which is why slice 2 starts at 50 as well.
  auto* start = static_cast<std::uint8_t*>(firstSlices[0]);
  // Per owner from offset 0, in the order of the variables' addresses.
  EXPECT_EQ(static_cast<std::uint8_t*>(firstSlices[1]), start + 50);  // a 0-byte slice now points into the block
  EXPECT_EQ(static_cast<std::uint8_t*>(firstSlices[2]), start + 50);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(helper), start + 50 + 12);
  EXPECT_EQ(static_cast<std::uint8_t*>(secondSlices[0]), start);
  EXPECT_EQ(static_cast<std::uint8_t*>(secondSlices[1]), start + 20);
  // The whole block is writable through them (checked by the sanitizers).
  std::fill_n(start, 4096, std::uint8_t(7));

  const std::string info = buffer.infoText();
  EXPECT_EQ(info.rfind("<info\nBuffersize          : 4096\nBufferstart = \"0x", 0), 0u) << info;
  EXPECT_NE(info.find("<map id = \"1  (first) \" >\n<owner>\n"
                      "pointerToMemoryMember --> startPtrOfAllocMem size\n ownerAddr "),
            std::string::npos) << info;
  EXPECT_NE(info.find(" offset 12\n</helper>\n</map>\n"), std::string::npos) << info;
  EXPECT_EQ(info.substr(info.size() - 8), "</info>\n");

  buffer.unregisterOwner(first);
  // Holds a value that no reallocation would store, so a buffer that still wrote to this variable
  // would be noticed.
  firstSlices[0] = &firstSlices;
  buffer.resetAndReserve(8192);
  EXPECT_EQ(firstSlices[0], static_cast<void*>(&firstSlices));  // no longer rewritten
  EXPECT_EQ(static_cast<std::uint8_t*>(secondSlices[1]), static_cast<std::uint8_t*>(secondSlices[0]) + 20);
  std::fill_n(static_cast<std::uint8_t*>(secondSlices[0]), 8192, std::uint8_t(9));
}

// A failing call names the function it fails in and the source callers know;
// its line is the failing call's, or the one the refusal is known by.
TEST(FeatureErrorOrigin, FailingCallsNameTheirFunctionSourceAndLine) {
  SharedBuffer buffer;
  // 64 is below the 1024 bytes already there, so the block keeps its size. With 8 bytes taken
  // below, the case asking for 1024 more needs 1032 and is refused.
  buffer.resetAndReserve(64);
  const KQuint64 owner = buffer.registerOwner("owner");
  void* slice = nullptr;
  buffer.reserve(owner, 8, &slice);
  // Three wave numbers for a transform with 5 frequencies bring about the refusal in
  // computeFrequKernels.
  const std::vector<float> three(3, 1.0f);
  // A case gives either a fixed line, or 0 together with a source file and a text. The actions
  // refer to the locals above and run only in the check below, so both must stay in one scope.
  const std::vector<platform::testsupport::OriginCase> cases = {
      {"too large", [&] { buffer.reserve(owner, 1024, &slice); }, "kqegm::SharedBuffer::reserve", "EGM/src/SharedBuffer",
       "SharedBuffer.cpp", 0, "bufferFailure("},
      {"unknown owner", [&] { buffer.reserve(owner + 7, 8, &slice); }, "kqegm::SharedBuffer::reserve",
       "EGM/src/SharedBuffer", "SharedBuffer.cpp", 0, "bufferFailure(unknownBufferOwner(idA))"},
      {"unknown helper owner", [&] { buffer.registerHelpPointer(owner + 7, &slice, 0, &slice); },
       "kqegm::SharedBuffer::registerHelpPointer", "EGM/src/SharedBuffer", "SharedBuffer.cpp", 0,
       "bufferFailure(unknownBufferOwner(idA))"},
      {"similarity type", [] { kqfea::FeatureSimFactory::create(kqfea::FeatureSimType(9), 8, 5, 0, 0, 0, 0, 0); },
       "kqfea::FeatureSimFactory::create", "Feature/src/FeatureSimFactory", "", 156, ""},
      {"transform type",
       [&] { kqfea::TransformFactory::create(9, 16, 16, 1, 1, 1, 1, 1, 1, nullptr, nullptr, nullptr, &buffer); },
       "kqfea::TransformFactory::create", "Feature/src/TransformFactory", "", 210, ""},
      {"wave numbers",
       [&] { kqfea::GaborTransform(16, 16, 5, 8, 1.5708f, 0.707107f, 6.2832f, nullptr, &three, &buffer); },
       "kqfea::GaborTransform::computeFrequKernels", "Feature/src/GaborTransform", "GaborTransform.cpp", 0,
       "wrong number of k values."},
      {"image size",
       [&] { kqfea::GaborTransform(0, 16, 5, 8, 1.5708f, 0.707107f, 6.2832f, nullptr, nullptr, &buffer); },
       "kqfea::GaborTransform::GaborTransform", "Feature/src/GaborTransform", "", 482, ""},
      {"kernel radius", [] { kqfea::SpaceGaborTrafo(8, 8, 1, 1, 0.0f, 1.0f, 2.0f, 2.0f, 0, 0.0f, true); },
       "kqfea::SpaceGaborTrafo::computeKernels", "Feature/src/SpaceGaborTrafo", "SpaceGaborTrafo.cpp", 0,
       "spaceKernelGrid("},
  };
  // Comparing the whole list with an empty one prints the mismatches together when the test fails.
  EXPECT_EQ(platform::testsupport::originMismatches<kqxcp::Exception>(
                cases, std::filesystem::path(STATION_SOURCE_DIR) / "Modules/CvaFace/Feature/src"),
            std::vector<std::string>{});
}
