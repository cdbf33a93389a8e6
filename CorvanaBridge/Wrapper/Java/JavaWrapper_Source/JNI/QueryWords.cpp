#include "QueryWords.h"

#include <string>

namespace cvjni {

void requireQueryWithin(const Call& callA, const char* argumentA, const std::vector<jint>& wordsA) {
  std::size_t position = 0;
  while (position < wordsA.size()) {
    const auto count = static_cast<std::uint32_t>(wordsA[position]);
    if (count == 0) return;
    if (count > wordsA.size() - position - 1)
      callA.refuse(argumentA, "has a group of " + std::to_string(count) + " words at word " +
                                  std::to_string(position) + " running past its " + std::to_string(wordsA.size()) +
                                  " elements");
    position += 1 + count;
  }
  callA.refuse(argumentA, "has no terminating 0 within its " + std::to_string(wordsA.size()) + " elements");
}

QueryWords::QueryWords(const Call& callA, jintArray arrayA, const char* argumentA)
    : wordsM(intElements(callA, arrayA)) {
  if (wordsM) requireQueryWithin(callA, argumentA, *wordsM);
}

}  // namespace cvjni
