// A counting allocator around the minutia match: once the matcher exists and
// its fingers are loaded, a match allocates nothing. The global operator new
// of this test binary counts while a thread's counter is switched on (not in
// sanitizer builds, which bring their own allocator).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "CardPrints.h"
#include "finger6/match/CCompar.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define FINGER6_COUNTING_ALLOCATOR 1
namespace {
thread_local bool gCounting = false;
thread_local long gAllocations = 0;
}  // namespace

// Kept out of line, so the compiler pairs every delete with this new.
__attribute__((noinline)) void* operator new(std::size_t n) {
  if (gCounting) ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace finger6 {
namespace {

TEST(Finger6MatchAllocations, NoneInsideAMatch) {
#ifndef FINGER6_COUNTING_ALLOCATOR
  GTEST_SKIP() << "sanitizer build: the sanitizer's allocator is in place";
#else
  SKIP_WITHOUT_SAMPLE_DATA(test::kTenPrintCard);
  const std::vector<test::CardPrint>& card = test::Card();
  ASSERT_GE(card.size(), 4u) << "card prints did not load from " << test::kTenPrintCard;
  auto c = std::make_unique<CCompar>();
  std::array<std::span<const std::uint8_t>, CCompar::kProbeFingers> fingers{};
  fingers[0] = card[0].payload;  // fgp01, rolled thumb
  ASSERT_EQ(c->loadProbeFingers(fingers), 0);
  for (int speed : {1, 2}) {
    c->setMatchMode(2, speed);
    for (const test::CardPrint& gallery : card) {
      MatchOutcome outcome;
      gAllocations = 0;
      gCounting = true;
      const int score = c->matchGalleryAgainstProbe(gallery.payload, 196, 180, 0, 0, outcome);
      gCounting = false;
      EXPECT_GE(score, 0) << gallery.name;
      EXPECT_EQ(gAllocations, 0) << gallery.name << " at speed " << speed << " (score " << score << ")";
      if (gallery.finger == card[0].finger) {
        EXPECT_GE(score, 160) << gallery.name;
      }
    }
  }
  gCounting = true;
  auto probe = std::make_unique<int>(1);
  gCounting = false;
  EXPECT_EQ(gAllocations, 1) << "the counter counts";
#endif
}

}  // namespace
}  // namespace finger6
