// Per reference set, the mean and mean square of a float graph's
// similarities to the set's templates, stored in the graph's
// per-projection-matrix mean and alpha arrays. Nothing in the system loads
// reference sets yet: with none the computation leaves the graph alone.
// Errors are kqxcp::Exception. One thread at a time.
#pragma once

#include "core/KQtypes.h"

#include <memory>
#include <string>
#include <vector>

namespace kqutl {
class IniFile;
}

namespace kqegm {

class MinimalGraph;

// Compares one probe with the templates of a reference set.
class ReferenceMatcher {
public:
  virtual ~ReferenceMatcher();
  virtual void setProbe(const float* featuresA, KQuint32 byteSizeA) = 0;
  virtual float similarity(KQuint32 offsetA, KQuint32 templateSizeA) = 0;
};

struct ReferenceSet {
  std::unique_ptr<ReferenceMatcher> matcher;
  KQuint32 nTemplates = 0;
  KQuint32 templateSize = 0;  // bytes; 4 x the probe's values
  KQuint32 stride = 0;        // bytes from one template to the next
  KQuint32 offset = 0;        // bytes to the first template
};

class PromatNormalization {
public:
  explicit PromatNormalization(KQint32 algorithmA);
  ~PromatNormalization();
  PromatNormalization(const PromatNormalization&) = delete;
  PromatNormalization& operator=(const PromatNormalization&) = delete;

  // Reads <config dir>Face/pmnormHgm.ini; the directories are not used.
  void init(const std::vector<std::string>& referenceSetDirectoriesA);
  void calcMeanSigma(MinimalGraph& graphA);
  // Templates left out at the top of a set of nTemplatesA: 0.5 % (at least 1).
  static KQuint32 leftOut(KQuint32 nTemplatesA);

  std::vector<ReferenceSet>& referenceSets() { return referenceSetsM; }
  const kqutl::IniFile* iniFile() const { return iniFileM.get(); }

private:
  std::vector<ReferenceSet> referenceSetsM;
  KQint32 algorithmM;
  std::unique_ptr<kqutl::IniFile> iniFileM;
};

}  // namespace kqegm
