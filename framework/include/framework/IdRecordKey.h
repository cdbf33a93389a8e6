// Identifies one identity record: a person and one of their transactions.
// Ordered by person id, then transaction id. A plain value.
#pragma once

#include "core/KQtypes.h"

#include <iosfwd>

namespace wtidy {

class IdRecordKey {
public:
  IdRecordKey() = default;
  IdRecordKey(KQuint64 personIdA, KQuint64 transactionIdA)
      : personIdM(personIdA), transactionIdM(transactionIdA) {}

  KQuint64 personId() const { return personIdM; }
  KQuint64 transactionId() const { return transactionIdM; }
  void setPersonId(KQuint64 personIdA) { personIdM = personIdA; }
  void setTransactionId(KQuint64 transactionIdA) { transactionIdM = transactionIdA; }

  bool operator<(const IdRecordKey& otherA) const {
    return personIdM != otherA.personIdM ? personIdM < otherA.personIdM : transactionIdM < otherA.transactionIdM;
  }
  bool operator==(const IdRecordKey& otherA) const {
    return personIdM == otherA.personIdM && transactionIdM == otherA.transactionIdM;
  }

private:
  KQuint64 personIdM = 0;
  KQuint64 transactionIdM = 0;
};

// "personId : <p>, transactionId : <t>" and a line end.
void printIdRecordKey(std::ostream& outA, const IdRecordKey& keyA);

}  // namespace wtidy
