// Allocation failure at every allocation a finder's construction makes:
// std::bad_alloc reaches the caller and nothing stays allocated. The global
// allocation functions of this test binary count and fail on request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "FinderFixtures.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};  // made while counting
std::atomic<long> live{0};         // counted allocations not yet freed
std::atomic<long> failAt{-1};      // the allocation (0-based) that fails

void* Allocate(std::size_t size) {
  if (counting) {
    const long n = allocations++;
    if (n == failAt) throw std::bad_alloc();
    void* p = std::malloc(size + 16);
    if (p == nullptr) throw std::bad_alloc();
    *static_cast<long*>(p) = 1;  // counted
    ++live;
    return static_cast<char*>(p) + 16;
  }
  void* p = std::malloc(size + 16);
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<long*>(p) = 0;
  return static_cast<char*>(p) + 16;
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  char* base = static_cast<char*>(p) - 16;
  if (*reinterpret_cast<long*>(base) == 1) --live;
  std::free(base);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace Calder {
namespace {

TEST(ConstructionAllocationTest, EveryFailedAllocationThrowsAndLeaksNothing) {
  const auto tables = fixtures::ConstantTables(2000);
  const FinderTableSet set = tables.Set();
  // The first finder fills the process-wide tables built on first use.
  { CDornFinderInt warm(set, PlainKernels{}); }
  counting = true;
  allocations = 0;
  { CDornFinderInt finder(set, PlainKernels{}); }
  counting = false;
  const long total = allocations;
  ASSERT_GT(total, 10);
  ASSERT_EQ(live, 0);
  // Every allocation up to 400, then a spread over the rest.
  long tried = 0;
  for (long k = 0; k < total; k += k < 400 ? 1 : std::max<long>(total / 200, 1)) {
    live = 0;
    allocations = 0;
    failAt = k;
    counting = true;
    bool threw = false;
    try {
      CDornFinderInt finder(set, PlainKernels{});
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    counting = false;
    failAt = -1;
    ASSERT_TRUE(threw) << "allocation " << k << " of " << total;
    ASSERT_EQ(live, 0) << "left allocated after failing allocation " << k;
    ++tried;
  }
  RecordProperty("allocations", static_cast<int>(total));
  RecordProperty("failures_tried", static_cast<int>(tried));
}

}  // namespace
}  // namespace Calder
