#include "framework/IdRecordKey.h"

#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy {

void printIdRecordKey(std::ostream& outA, const IdRecordKey& keyA) {
  outA << "personId : " << keyA.personId() << ", transactionId : " << keyA.transactionId() << std::endl;
}

}  // namespace wtidy
