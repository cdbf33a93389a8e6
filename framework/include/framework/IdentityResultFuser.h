// Fusers turn the row of raw scores of an identity result (one per stage
// position, negative meaning missing) into one score for a stage position.
// The gallery metadata container creates them per registered triple.
// Immutable once created apart from their fields: fuse is safe for
// concurrent use.
#pragma once

#include "framework/ResultParameter.h"
#include "framework/Types.h"

namespace wtidy {

class IdentityResultFuser {
public:
  virtual ~IdentityResultFuser();
  virtual float fuse(const float* scoresA) const = 0;

  Modality modality = unknownModality;
  Instance instance = unknownInstance;
  Algorithm algorithm = unknownAlgorithm;
};

// Mean of the scores >= 0 among [first, end); 0 when there is none.
class IdentityResultFuserAdder : public IdentityResultFuser {
public:
  IdentityResultFuserAdder(int firstA, int endA) : first(firstA), end(endA) {}
  float fuse(const float* scoresA) const override;
  int first;
  int end;
};

// Largest score >= 0 among [first, end) minus log10 of their number.
class IdentityResultFuserMaxer : public IdentityResultFuser {
public:
  IdentityResultFuserMaxer(int firstA, int endA) : first(firstA), end(endA) {}
  float fuse(const float* scoresA) const override;
  int first;
  int end;
};

// The score library's default fusion of up to ten scores >= 0 in [first, end).
class IdentityResultFuserFuser : public IdentityResultFuser {
public:
  IdentityResultFuserFuser(int firstA, int endA) : first(firstA), end(endA) {}
  ~IdentityResultFuserFuser() override;
  IdentityResultFuserFuser(const IdentityResultFuserFuser&) = delete;
  IdentityResultFuserFuser& operator=(const IdentityResultFuserFuser&) = delete;
  float fuse(const float* scoresA) const override;
  void* fusionHandle = nullptr;
  KQuint32 word = 0;
  int first;
  int end;
};

// The score at its own index; reads its mapping parameters when constructed.
class IdentityResultFuserFaceFuser : public IdentityResultFuser {
public:
  explicit IdentityResultFuserFaceFuser(int indexA);
  float fuse(const float* scoresA) const override { return scoresA[index]; }
  ResultParameter parameter;
  int index;
};

}  // namespace wtidy
