#include "framework/QueryLanguage.h"

#include "FrameworkError.h"
#include "core/CorvanaInformation.h"
#include "platform/common/ByteOrder.h"

#include <algorithm>
#include <istream>
#include <mutex>
#include <ostream>
#include <span>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr KQuint32 headerBytesC = 20;
constexpr KQuint32 metadataFixedBytesC = 22;

bool isRange(KQuint32 operatorA) {
  return operatorA == wtidy::QueryLanguage::inRangeC || operatorA == wtidy::QueryLanguage::notInRangeC;
}

bool holds(KQuint32 aA, KQuint32 operatorA, KQuint32 xA, KQuint32 yA) {
  using Q = wtidy::QueryLanguage;
  switch (operatorA) {
    case Q::equalC: return aA == xA;
    case Q::notEqualC: return aA != xA;
    case Q::inRangeC: return xA <= aA && aA <= yA;
    case Q::notInRangeC: return aA < xA || aA > yA;
    case Q::bitMaskC: return (aA & xA) != 0;
    case Q::notBitMaskC: return (aA & xA) == 0;
    case Q::greaterC: return aA > xA;
    case Q::lessC: return aA < xA;
    default: return false;
  }
}

// Guards N, its flag and the count of objects against each other.
std::mutex& sizeMutex() {
  static std::mutex mutex;
  return mutex;
}

[[noreturn]] void refuseQuery(const std::string& reasonA, KQuint32 positionA) {
  kqxcp::throwError("invalid probe query: " + reasonA + " at word " + std::to_string(positionA), revisionC);
}

// Without a count set, as many attributes as fit a metadata record of the
// configured budget: 22 fixed bytes and 4 per attribute.
KQuint32 fittingAttributeCount() {
  const auto budget = static_cast<KQuint32>(
      kqutl::CorvanaInformation::getIntFromConfigFile("MAX_TEMPLATE_SIZE", "QueryLanguage"));
  return budget < metadataFixedBytesC ? 0 : (budget - metadataFixedBytesC) / 4;
}
}  // namespace

namespace wtidy {

std::atomic<KQuint32> QueryLanguage::attributeVecSizeS = 0;
std::atomic<KQuint32> QueryLanguage::instanceCountS{0};
std::atomic<bool> QueryLanguage::initOnceQueryLangSizeS = false;

// Fixing N, counting the object and reading N happen under one lock, so a
// concurrent setAttributeSize either comes before (and the object gets the new
// N) or sees the object and refuses.
QueryLanguage::QueryLanguage() {
  KQuint32 size = 0;
  {
    const std::lock_guard lock(sizeMutex());
    if (!initOnceQueryLangSizeS.load(std::memory_order_relaxed)) storeAttributeSize(fittingAttributeCount());
    ++instanceCountS;
    size = attributeVecSizeS.load(std::memory_order_relaxed);
  }
  resetWords(size + 1);
}

QueryLanguage::QueryLanguage(const QueryLanguage& otherA) {
  ++instanceCountS;
  *this = otherA;
}

QueryLanguage& QueryLanguage::operator=(const QueryLanguage& otherA) {
  if (this == &otherA) return *this;
  if (countM != otherA.countM) resetWords(otherA.countM);
  std::copy_n(otherA.words(), countM, words());
  return *this;
}

void QueryLanguage::resetWords(KQuint32 countA) {
  countM = countA;
  if (countA <= inlineWordsC) {
    heapM.reset();
    std::fill_n(inlineM, inlineWordsC, 0u);
  } else {
    heapM = std::make_unique<KQuint32[]>(countA);
  }
}

QueryLanguage::~QueryLanguage() { --instanceCountS; }

KQuint32 QueryLanguage::largestAttributeCount() {
  const auto budget = static_cast<KQuint32>(
      kqutl::CorvanaInformation::getIntFromConfigFile("MAX_TEMPLATE_SIZE", "QueryLanguage"));
  if (budget < headerBytesC) {
    kqxcp::throwError("QueryLanguage size " + std::to_string(budget) + " of block MAX_TEMPLATE_SIZE is below " +
                          std::to_string(headerBytesC) + " bytes",
                      revisionC, kqxcp::knownAs("wtidy::QueryLanguage::setAttributeSize"));
  }
  return (budget - headerBytesC) >> 2;
}

KQuint32 QueryLanguage::maxProbeQueryWords() {
  return static_cast<KQuint32>(
             kqutl::CorvanaInformation::getIntFromConfigFile("MAX_TEMPLATE_SIZE", "QueryLanguage")) /
         4;
}

void QueryLanguage::setAttributeSize(KQuint32 countA) {
  const std::lock_guard lock(sizeMutex());
  if (instanceCountS != 0) {
    kqxcp::throwError("number of attributes cannot be changed after creating objects.", revisionC);
  }
  storeAttributeSize(countA);
}

void QueryLanguage::storeAttributeSize(KQuint32 countA) {
  const KQuint32 largest = largestAttributeCount();
  if (countA > largest) {
    kqxcp::throwError("number of attributes in QueryLanguage::setAttributeSize " + std::to_string(countA) +
                          " greater than " + std::to_string(static_cast<KQint32>(largest)),
                      revisionC, kqxcp::knownAs("wtidy::QueryLanguage::setAttributeSize"));
  }
  attributeVecSizeS.store(countA, std::memory_order_release);
  initOnceQueryLangSizeS.store(true, std::memory_order_release);
}

void QueryLanguage::setAttributes(KQuint64 transactionIdA, const KQuint32* valuesA) {
  if (valuesA == nullptr) return;
  KQuint32* target = words();
  target[0] = static_cast<KQuint32>(transactionIdA);
  std::copy_n(valuesA, countM - 1, target + 1);
}

bool QueryLanguage::matchesQuery(const KQuint32* queryA) const {
  if (queryA == nullptr) return true;
  bool matched = false;
  const KQuint32* group = queryA;
  while (*group != 0 && !matched) {
    matched = matchesAttribute(group + 1, *group);
    group += *group + 1;
  }
  return matched;
}

bool QueryLanguage::matchesAttribute(const KQuint32* wordsA, KQuint32 wordCountA) const {
  bool result = true;
  while (wordCountA != 0 && result) {
    const KQuint32 operatorCode = wordCountA >= 2 ? wordsA[1] : 0;
    const KQuint32 size = isRange(operatorCode) ? 4 : 3;
    // A condition cut off by the group's end or naming a word beyond N is false.
    if (wordCountA < size || wordsA[0] >= countM) return false;
    const KQuint32 a = words()[wordsA[0]];
    result = holds(a, operatorCode, wordsA[2], size == 4 ? wordsA[3] : 0);
    wordsA += size;
    wordCountA -= size;
  }
  return result;
}

KQuint32 QueryLanguage::getProbeQuerySize(const KQuint32* queryA) {
  if (queryA == nullptr) return 0;
  KQuint32 size = 0;
  while (queryA[size] != 0) size += queryA[size] + 1;
  return size + 1;
}

KQuint32 QueryLanguage::validProbeQuerySize(const KQuint32* queryA, KQuint32 maxWordsA) {
  if (queryA == nullptr) return 0;
  KQuint32 position = 0;
  while (true) {
    if (position >= maxWordsA) refuseQuery("no terminating 0 within " + std::to_string(maxWordsA) + " words", position);
    const KQuint32 count = queryA[position];
    if (count == 0) return position + 1;
    if (count > maxWordsA - position - 1) refuseQuery("group of " + std::to_string(count) + " words too long", position);
    KQuint32 word = position + 1;
    const KQuint32 end = word + count;
    while (word < end) {
      const KQuint32 remaining = end - word;
      if (remaining < 3) refuseQuery("incomplete condition", word);
      const KQuint32 index = queryA[word];
      const KQuint32 operatorCode = queryA[word + 1];
      if (index > attributeSize()) refuseQuery("attribute index " + std::to_string(index) + " above " +
                                                   std::to_string(attributeSize()), word);
      const KQuint32 size = isRange(operatorCode) ? 4 : 3;
      if (remaining < size) refuseQuery("incomplete condition", word);
      word += size;
    }
    position = end;
  }
}

std::istream& QueryLanguage::readPredefinedSize(std::istream& inA) {
  for (KQuint32& word : std::span(words(), countM)) {
    unsigned char bytes[4] = {};
    inA.read(reinterpret_cast<char*>(bytes), 4);
    word = platform::bytes::readU32(bytes);
  }
  return inA;
}

std::ostream& QueryLanguage::writePredefinedSize(std::ostream& outA) const {
  for (KQuint32 word : std::span(words(), countM)) {
    const char bytes[4] = {static_cast<char>(word), static_cast<char>(word >> 8), static_cast<char>(word >> 16),
                           static_cast<char>(word >> 24)};
    outA.write(bytes, 4);
  }
  return outA;
}

}  // namespace wtidy
