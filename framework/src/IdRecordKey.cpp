#include "framework/IdRecordKey.h"

#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy {

bool IdRecordKey::operator<(const IdRecordKey& otherA) const {
  if (personIdM != otherA.personIdM) return personIdM < otherA.personIdM;
  return transactionIdM < otherA.transactionIdM;
}

bool IdRecordKey::operator==(const IdRecordKey& otherA) const {
  return personIdM == otherA.personIdM && transactionIdM == otherA.transactionIdM;
}

void printIdRecordKey(std::ostream& outA, const IdRecordKey& keyA) {
  outA << "personId : " << keyA.personId() << ", transactionId : " << keyA.transactionId() << std::endl;
}

}  // namespace wtidy
