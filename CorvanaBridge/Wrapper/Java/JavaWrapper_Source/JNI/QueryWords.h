// Probe queries as they cross from Java: groups of words, each led by its
// word count, ended by a 0 word. The flat C functions walk a query without
// knowing the array's length, so one that runs past its array is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "NativeFrame.h"

namespace cvjni {

// Refuses a query whose groups or terminating 0 lie past its elements.
void requireQueryWithin(const Call& callA, const char* argumentA, const std::vector<jint>& wordsA);

// The query's words for the flat C function: null for a null array, else
// checked with requireQueryWithin.
class QueryWords {
 public:
  QueryWords(const Call& callA, jintArray arrayA, const char* argumentA);
  const std::uint32_t* data() const {
    return wordsM ? reinterpret_cast<const std::uint32_t*>(wordsM->data()) : nullptr;
  }

 private:
  std::optional<std::vector<jint>> wordsM;
};

}  // namespace cvjni
