// One gallery record's query attributes: word 0 holds the low 32 bits of
// the record's transaction id, words 1 to N the caller's attributes. A probe
// query (groups of conditions, ended by a 0 word) matches when any group has
// all its conditions hold. N is process-wide: fixed from the configuration
// (block "MAX_TEMPLATE_SIZE", key "QueryLanguage": N = (B - 20) / 4) or by
// setAttributeSize before the first object exists, and unchangeable while
// objects exist.
// matchesQuery only reads and is safe for concurrent use; so are creating and
// destroying objects and setAttributeSize: fixing N and counting a new object
// share one lock, so the first objects of several threads agree on N.
#pragma once

#include "core/KQtypes.h"

#include <atomic>
#include <iosfwd>
#include <memory>
#include <string>

namespace wtidy {

class QueryLanguage {
public:
  static constexpr KQuint32 equalC = 1;
  static constexpr KQuint32 notEqualC = static_cast<KQuint32>(-1);
  static constexpr KQuint32 inRangeC = 2;
  static constexpr KQuint32 notInRangeC = static_cast<KQuint32>(-2);
  static constexpr KQuint32 bitMaskC = 3;
  static constexpr KQuint32 notBitMaskC = static_cast<KQuint32>(-3);
  static constexpr KQuint32 greaterC = 4;
  static constexpr KQuint32 lessC = static_cast<KQuint32>(-4);

  QueryLanguage();
  QueryLanguage(const QueryLanguage& otherA);
  QueryLanguage& operator=(const QueryLanguage& otherA);
  ~QueryLanguage();

  static KQuint32 attributeSize() { return attributeVecSizeS.load(std::memory_order_acquire); }
  // The N + 1 words, word 0 first.
  const KQuint32* attributes() const { return words(); }
  // With a null array nothing changes.
  void setAttributes(KQuint64 transactionIdA, const KQuint32* valuesA);
  // A null query matches; see validProbeQuerySize for queries from callers.
  bool matchesQuery(const KQuint32* queryA) const;
  // The words of the query including its terminating 0; 0 for null.
  static KQuint32 getProbeQuerySize(const KQuint32* queryA);
  // The size of a query that a caller handed in, checked while walking it
  // within maxWordsA words: groups of whole conditions, indexes up to N, a
  // terminating 0 (an unknown operator is a false condition, not an error). Throws kqxcp::Exception otherwise.
  static KQuint32 validProbeQuerySize(const KQuint32* queryA, KQuint32 maxWordsA);
  // The largest probe query a caller may hand in: the configured byte budget in words.
  static KQuint32 maxProbeQueryWords();

  std::istream& readPredefinedSize(std::istream& inA);
  std::ostream& writePredefinedSize(std::ostream& outA) const;

  static void setAttributeSize(KQuint32 countA);
  static KQuint32 instanceCount() { return instanceCountS; }

protected:
  bool matchesAttribute(const KQuint32* wordsA, KQuint32 wordCountA) const;

private:
  friend class QueryLanguageInspector;

  // L = (B - 20) / 4 of the configured budget B; refuses a budget below 20.
  static KQuint32 largestAttributeCount();
  // Sets N after checking it against L; the caller holds the size lock.
  static void storeAttributeSize(KQuint32 countA);

  // Words in place when they fit (every usual budget), so that a gallery's
  // records need no heap block each; larger counts go to the heap.
  static constexpr KQuint32 inlineWordsC = 12;

  KQuint32* words() { return heapM ? heapM.get() : inlineM; }
  const KQuint32* words() const { return heapM ? heapM.get() : inlineM; }
  // Makes room for countA words, all 0.
  void resetWords(KQuint32 countA);

  KQuint32 countM = 0;
  KQuint32 inlineM[inlineWordsC];
  std::unique_ptr<KQuint32[]> heapM;

  static std::atomic<KQuint32> attributeVecSizeS;
  static std::atomic<KQuint32> instanceCountS;
  static std::atomic<bool> initOnceQueryLangSizeS;
};

}  // namespace wtidy
