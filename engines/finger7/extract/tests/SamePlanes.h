// Comparing one plane of two codices byte by byte, for the tests that run
// a fast path against its plain form.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "wizard77/Codex.h"

namespace wizard77::stagetest {

// Success when both codices hold the plane and every byte agrees; else the
// first differing pixel.
inline ::testing::AssertionResult SamePlane(Codex& fast, Codex& plain, int level, int key) {
  const std::uint8_t* a = fast.FindWorkBuffer(level, key);
  const std::uint8_t* b = plain.FindWorkBuffer(level, key);
  if (a == nullptr || b == nullptr)
    return ::testing::AssertionFailure() << "level " << level << " plane " << key << " missing";
  for (int i = 0; i < fast.LevelPixels(level); ++i)
    if (a[i] != b[i])
      return ::testing::AssertionFailure() << "level " << level << " plane " << key << " pixel " << i << ": "
                                           << +a[i] << " against " << +b[i];
  return ::testing::AssertionSuccess();
}

}  // namespace wizard77::stagetest
