// The record of one match: which sample of which identity record received
// which score. A plain value.
#pragma once

#include "framework/IdRecordKey.h"
#include "framework/KQuint128.h"

namespace wtidy {

class Result {
 public:
  Result() = default;

  void setScore(float scoreA) { scoreM = scoreA; }
  float score() const { return scoreM; }
  void setPersonId(KQuint64 idA) { personIdM = idA; }
  KQuint64 personId() const { return personIdM; }
  void setTransactionId(KQuint64 idA) { transactionIdM = idA; }
  KQuint64 transactionId() const { return transactionIdM; }
  void setSampleId(KQuint128 idA) { sampleIdM = idA; }
  KQuint128 sampleId() const { return sampleIdM; }
  IdRecordKey idRecordKey() const { return IdRecordKey(personIdM, transactionIdM); }

  // A score that is not a number equals nothing.
  bool operator==(const Result& otherA) const {
    return personIdM == otherA.personIdM && transactionIdM == otherA.transactionIdM && scoreM == otherA.scoreM &&
           sampleIdM == otherA.sampleIdM;
  }
  // Score alone, not strict: equal scores are "less" both ways, and so is
  // any comparison with a score that is not a number.
  bool operator<(const Result& otherA) const { return !(scoreM > otherA.scoreM); }

 private:
  KQuint64 personIdM = 0;
  KQuint64 transactionIdM = 0;
  KQuint128 sampleIdM;
  float scoreM = 0.0f;
};

}  // namespace wtidy
