// Adapts the face recognition engines to a population: collects face
// templates (from images or identity-record files) and computes from them
// the face module's projection matrices, selector matrices, SFM models and
// pyramid promats as files in the output folder (see adaptation()).
// Public operations report every failure as one kqxcp::Exception naming the
// operation; reset and the constructor pass failures on unwrapped.
// One thread at a time uses an Adaptation. Not copyable: it owns engines.
#pragma once

#include "framework/Types.h"

#include "core/KQtypes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wtimg {
class Image;
}
namespace wtidy {
class IdRecordImp;
}

namespace wtcva {

class EyeLocator;
class TemplateGenerator;

class Adaptation {
public:
  // The run's settings; each but 16 is read from block "ADAPTATION" under
  // its own name by init.
  enum AdaptationParameter : KQint32 {
    doSfmHgm = 1,
    doSfmFastHgm = 2,
    doSfmDicar = 3,
    doHgmS = 4,
    doHgmR = 5,
    doFastHgmS = 6,
    doFastHgmR = 7,
    doDicarS = 8,
    doDicarR = 9,
    doPsmHgm = 10,
    doPsmFastHgm = 11,
    doPsmDicar = 12,
    doPmnHgm = 13,
    doPmnFastHgm = 14,
    doPmnDicar = 15,
    unusedParameter = 16,
    nHgmPsmEigenVecs = 17,
    nHgmPsmNodes = 18,
    nFastHgmPsmEigenVecs = 19,
    nFastHgmPsmNodes = 20,
    nDicarPsmEigenVecs = 21,
    nDicarPsmNodes = 22,
    nSfmBins = 23,
    hgmS1 = 24,
    hgmS2 = 25,
    hgmR1 = 26,
    hgmR2 = 27,
    fhgmS1 = 28,
    fhgmS2 = 29,
    fhgmR1 = 30,
    fhgmR2 = 31,
    dicarS1 = 32,
    dicarS2 = 33,
    dicarR1 = 34,
    dicarR2 = 35,
    eigenValueThreshold = 36,
    fc = 37,
    fcExpansionLength = 38,
    pmnDataTypeHgm = 39,
    pmnDataTypeFastHgm = 40,
    pmnDataTypeDicar = 41,
    doHgmPyr = 42,
  };

  // Defaults of the parameters; creates and sets the default output folder
  // (configuration folder + Face/pm/adapted) and its temp subfolder.
  Adaptation();
  Adaptation(const Adaptation&) = delete;
  Adaptation& operator=(const Adaptation&) = delete;
  // Deletes the temporary template files, then the engines.
  ~Adaptation();

  // Forgets the collected names and restarts the temp numbering; with
  // removeTempFilesA also deletes the temporary files written so far.
  void reset(bool removeTempFilesA);
  // createEnginesA: new eye locator and face template generator (both in
  // mode 1, the generator for hgmRaw and hgmPyrRaw only), replacing and
  // releasing earlier ones. Then reads the 41 keys of block "ADAPTATION".
  void init(bool createEnginesA, const char* initTextA, const char* customInitKeyA, const unsigned& engineIdA,
            bool frontalFaceFindingA);
  // REQUIRES: init(true, ...). Only the first face of an image is used; an
  // image without a valid face adds nothing.
  void addImage(const std::string& fileNameA);
  void addImage(const wtimg::Image& imageA);
  // The file is read by adaptation(), not here.
  void addTemplate(const std::string& fileNameA);
  // Writes the record as temp folder + "/tmp_<k>_adaptation.tpl".
  void addTemplate(const wtidy::IdRecordImp& recordA);
  // The run over the collected files (at least 100).
  void adaptation();
  // The folder must exist and take a new file.
  void setTempDirectory(const std::string& folderA);
  void setOutputDirectory(const std::string& folderA);
  void setAdaptationParameter(AdaptationParameter parameterA, int valueA);
  int getAdaptationParameter(AdaptationParameter parameterA) const;

  const std::string& tempDirectory() const { return tempDirectoryM; }
  const std::string& outputDirectory() const { return outputDirectoryM; }
  const std::vector<std::string>& templateFileNames() const { return templateFileNamesM; }
  const wtidy::AlgorithmMap& algorithmMap() const { return algorithmMapM; }
  // The face template generator of init(true, ...); null before.
  const TemplateGenerator* templateGenerator() const { return templateGeneratorPtrM.get(); }

protected:
  // A normalisation matrix file: "PMN", version 1000, the count, the floats.
  void writePmnMatrix(const std::string& fileNameA, const float* dataA, unsigned countA) const;

private:
  class Run;

  void requireEngines() const;
  void probeFolder(const std::string& folderA, const char* whatA, const char* functionA) const;
  // The parameter's value; an absent one reads as 0 and is added so.
  int parameterOrZero(AdaptationParameter parameterA);

  std::unique_ptr<TemplateGenerator> templateGeneratorPtrM;
  std::unique_ptr<EyeLocator> eyeLocatorPtrM;
  std::string tempDirectoryM;
  std::string outputDirectoryM;
  KQint32 tmpTemplateCounterM = 0;
  wtidy::AlgorithmMap algorithmMapM;
  std::vector<std::string> templateFileNamesM;
  std::vector<std::string> tmpFileNamesM;
  std::map<AdaptationParameter, KQint32> parameterMapM;
};

}  // namespace wtcva
