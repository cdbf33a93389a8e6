// The adaptation's state: parameters, folders, engines and the collection
// of template files.
#include "framework/Adaptation.h"

#include "AdaptationSupport.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "core/CorvanaInformation.h"
#include "core/FilePath.h"
#include "framework/BioDescriptorList.h"
#include "framework/EyeLocator.h"
#include "framework/FaceDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateGenerator.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace wtcva {

namespace {

using adaptation::fail;
using adaptation::wrapped;
using Info = kqutl::CorvanaInformation;

// Keys of block "ADAPTATION" in the order init reads them; 16 has none.
constexpr std::pair<Adaptation::AdaptationParameter, const char*> keysC[] = {
    {Adaptation::doSfmHgm, "doSfmHgm"},
    {Adaptation::doSfmFastHgm, "doSfmFastHgm"},
    {Adaptation::doSfmDicar, "doSfmDicar"},
    {Adaptation::doHgmS, "doHgmS"},
    {Adaptation::doHgmR, "doHgmR"},
    {Adaptation::doFastHgmS, "doFastHgmS"},
    {Adaptation::doFastHgmR, "doFastHgmR"},
    {Adaptation::doDicarS, "doDicarS"},
    {Adaptation::doDicarR, "doDicarR"},
    {Adaptation::doPsmHgm, "doPsmHgm"},
    {Adaptation::doPsmFastHgm, "doPsmFastHgm"},
    {Adaptation::doPsmDicar, "doPsmDicar"},
    {Adaptation::doPmnHgm, "doPmnHgm"},
    {Adaptation::doPmnFastHgm, "doPmnFastHgm"},
    {Adaptation::doPmnDicar, "doPmnDicar"},
    {Adaptation::doHgmPyr, "doHgmPyr"},
    {Adaptation::nHgmPsmEigenVecs, "nHgmPsmEigenVecs"},
    {Adaptation::nHgmPsmNodes, "nHgmPsmNodes"},
    {Adaptation::nFastHgmPsmEigenVecs, "nFastHgmPsmEigenVecs"},
    {Adaptation::nFastHgmPsmNodes, "nFastHgmPsmNodes"},
    {Adaptation::nDicarPsmEigenVecs, "nDicarPsmEigenVecs"},
    {Adaptation::nDicarPsmNodes, "nDicarPsmNodes"},
    {Adaptation::nSfmBins, "nSfmBins"},
    {Adaptation::hgmS1, "hgmS1"},
    {Adaptation::hgmS2, "hgmS2"},
    {Adaptation::hgmR1, "hgmR1"},
    {Adaptation::hgmR2, "hgmR2"},
    {Adaptation::fhgmS1, "fhgmS1"},
    {Adaptation::fhgmS2, "fhgmS2"},
    {Adaptation::fhgmR1, "fhgmR1"},
    {Adaptation::fhgmR2, "fhgmR2"},
    {Adaptation::dicarS1, "dicarS1"},
    {Adaptation::dicarS2, "dicarS2"},
    {Adaptation::dicarR1, "dicarR1"},
    {Adaptation::dicarR2, "dicarR2"},
    {Adaptation::eigenValueThreshold, "eigenValueThreshold"},
    {Adaptation::fc, "fc"},
    {Adaptation::fcExpansionLength, "fcExpansionLength"},
    {Adaptation::pmnDataTypeHgm, "pmnDataTypeHgm"},
    {Adaptation::pmnDataTypeFastHgm, "pmnDataTypeFastHgm"},
    {Adaptation::pmnDataTypeDicar, "pmnDataTypeDicar"},
};

constexpr std::pair<Adaptation::AdaptationParameter, KQint32> defaultsC[] = {
    {Adaptation::doSfmHgm, 0},         {Adaptation::doSfmFastHgm, 0},       {Adaptation::doSfmDicar, 0},
    {Adaptation::doHgmS, 1},           {Adaptation::doHgmR, 1},             {Adaptation::doFastHgmS, 1},
    {Adaptation::doFastHgmR, 1},       {Adaptation::doDicarS, 1},           {Adaptation::doDicarR, 1},
    {Adaptation::doPmnHgm, 0},         {Adaptation::doPmnFastHgm, 0},       {Adaptation::doPmnDicar, 0},
    {Adaptation::unusedParameter, 0},  {Adaptation::nHgmPsmEigenVecs, 50},  {Adaptation::nHgmPsmNodes, 61},
    {Adaptation::nFastHgmPsmEigenVecs, 50}, {Adaptation::nFastHgmPsmNodes, 61}, {Adaptation::nDicarPsmEigenVecs, 50},
    {Adaptation::nDicarPsmNodes, 61},  {Adaptation::nSfmBins, 30},          {Adaptation::hgmS1, 4},
    {Adaptation::hgmS2, 4},            {Adaptation::hgmR1, 10},             {Adaptation::hgmR2, 20},
    {Adaptation::fhgmS1, 1},           {Adaptation::fhgmS2, 0},             {Adaptation::fhgmR1, 10},
    {Adaptation::fhgmR2, 20},          {Adaptation::dicarS1, 4},            {Adaptation::dicarS2, 4},
    {Adaptation::dicarR1, 10},         {Adaptation::dicarR2, 20},           {Adaptation::eigenValueThreshold, -6},
    {Adaptation::fc, 0},               {Adaptation::fcExpansionLength, 25}, {Adaptation::pmnDataTypeHgm, 3},
    {Adaptation::pmnDataTypeFastHgm, 3}, {Adaptation::pmnDataTypeDicar, 3}, {Adaptation::doHgmPyr, 1},
};

}  // namespace

Adaptation::Adaptation() {
  for (const auto& [parameter, value] : defaultsC) parameterMapM[parameter] = value;
  const std::string output = Info::corvanaConfigDir() + "Face/pm/adapted";
  std::ignore = kqutl::FilePath::mkdir(output);  // the probe below reports a folder that is missing
  setOutputDirectory(output);
  const std::string temp = output + "/temp";
  std::ignore = kqutl::FilePath::mkdir(temp);
  setTempDirectory(temp);
  const wtidy::Algorithm algorithms[] = {wtidy::hgmRaw, wtidy::hgmPyrRaw};
  algorithmMapM = wtidy::Types::algorithmVector2Map(algorithms, 2, TemplateCreationTypeGalleryAndProbe);
}

Adaptation::~Adaptation() {
  reset(true);
  eyeLocatorPtrM.reset();
  templateGeneratorPtrM.reset();
}

void Adaptation::reset(bool removeTempFilesA) {
  tmpTemplateCounterM = 0;
  templateFileNamesM.clear();
  if (removeTempFilesA)
    for (const std::string& name : tmpFileNamesM) std::ignore = std::remove(name.c_str());  // a missing file is fine
  tmpFileNamesM.clear();
}

void Adaptation::init(bool createEnginesA, const char* initTextA, const char* customInitKeyA,
                      const unsigned& engineIdA, bool frontalFaceFindingA) {
  wrapped("wtcva::Adaptation::init", [&] {
    if (createEnginesA) {
      // Earlier engines are released before new ones are made.
      eyeLocatorPtrM.reset();
      templateGeneratorPtrM.reset();
      // Each engine is kept once its set-up succeeded.
      auto locator = std::make_unique<EyeLocator>();
      locator->init(initTextA, customInitKeyA, KQuint64(engineIdA), frontalFaceFindingA, TemplateCreationModeAccurateC);
      eyeLocatorPtrM = std::move(locator);
      // The adaptation mode is refused by the generator; the accurate script
      // with the two raw algorithms gives the same blocks without trained data.
      auto generator = std::make_unique<TemplateGenerator>();
      const wtidy::Algorithm algorithms[] = {wtidy::hgmRaw, wtidy::hgmPyrRaw};
      generator->init(customInitKeyA, KQuint64(engineIdA), TemplateCreationModeAccurateC, algorithms, 2, 0.0f);
      templateGeneratorPtrM = std::move(generator);
    }
    for (const auto& [parameter, key] : keysC)
      setAdaptationParameter(parameter, Info::getIntFromConfigFile("ADAPTATION", key));
  });
}

void Adaptation::addImage(const std::string& fileNameA) {
  wrapped("wtcva::Adaptation::addImage", [&] {
    requireEngines();
    std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(fileNameA));
    addImage(*image);
  });
}

void Adaptation::addImage(const wtimg::Image& imageA) {
  wrapped("wtcva::Adaptation::addImage", [&] {
    requireEngines();
    BioDescriptorList list;
    eyeLocatorPtrM->locateEyes(imageA, list, QualityProfile(0), nullptr, 0);
    if (list.size() == 0) return;
    FaceDescriptor* face = list.getFaceDescriptor(0);
    if (face == nullptr || !face->isValid()) return;
    wtidy::IdRecordImp record;
    templateGeneratorPtrM->createFaceTemplate(*face, record, algorithmMapM);
    addTemplate(record);
  });
}

void Adaptation::requireEngines() const {
  if (!eyeLocatorPtrM || !templateGeneratorPtrM)
    fail("Adaptation::addImage: no face engines; call init(true, ...) first.", "wtcva::Adaptation::addImage");
}

void Adaptation::addTemplate(const std::string& fileNameA) {
  wrapped("wtcva::Adaptation::addTemplate", [&] { templateFileNamesM.push_back(fileNameA); });
}

void Adaptation::addTemplate(const wtidy::IdRecordImp& recordA) {
  wrapped("wtcva::Adaptation::addTemplate", [&] {
    const std::string name = tempDirectoryM + "/tmp_" + std::to_string(tmpTemplateCounterM) + "_adaptation.tpl";
    ++tmpTemplateCounterM;
    recordA.write(name);
    addTemplate(name);
    tmpFileNamesM.push_back(name);
  });
}

void Adaptation::probeFolder(const std::string& folderA, const char* whatA, const char* functionA) const {
  // A new file of a unique name: whatever the folder holds stays untouched.
  std::string probe = folderA + "/.adaptation_probe_XXXXXX";
  const int descriptor = ::mkstemp(probe.data());
  if (descriptor < 0)
    fail(std::string(whatA) + " directory '" + folderA + "' does not exist or is not writable.", functionA);
  ::close(descriptor);
  std::ignore = std::remove(probe.c_str());  // an empty probe left behind is harmless
}

void Adaptation::setTempDirectory(const std::string& folderA) {
  wrapped("wtcva::Adaptation::setTempDirectory", [&] {
    probeFolder(folderA, "Temp", "wtcva::Adaptation::setTempDirectory");
    tempDirectoryM = folderA;
  });
}

void Adaptation::setOutputDirectory(const std::string& folderA) {
  wrapped("wtcva::Adaptation::setOutputDirectory", [&] {
    probeFolder(folderA, "Output", "wtcva::Adaptation::setOutputDirectory");
    outputDirectoryM = folderA;
  });
}

void Adaptation::setAdaptationParameter(AdaptationParameter parameterA, int valueA) {
  wrapped("wtcva::Adaptation::setAdaptationParameter", [&] { parameterMapM[parameterA] = valueA; });
}

int Adaptation::getAdaptationParameter(AdaptationParameter parameterA) const {
  int value = 0;
  wrapped("wtcva::Adaptation::getAdaptationParameter", [&] {
    const auto found = parameterMapM.find(parameterA);
    if (found == parameterMapM.end())
      fail("paramter " + std::to_string(int(parameterA)) + "' does not exist in internal parameter map.",
           "wtcva::Adaptation::getAdaptationParameter");
    value = found->second;
  });
  return value;
}

int Adaptation::parameterOrZero(AdaptationParameter parameterA) { return parameterMapM[parameterA]; }

void Adaptation::writePmnMatrix(const std::string& fileNameA, const float* dataA, unsigned countA) const {
  std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
  if (!out) fail("Cannot open file: '" + fileNameA + "'.", "wtcva::Adaptation::writePmnMatrix");
  const auto u32 = [&out](std::uint32_t valueA) {
    const char bytes[4] = {char(valueA & 0xFF), char((valueA >> 8) & 0xFF), char((valueA >> 16) & 0xFF),
                           char(valueA >> 24)};
    out.write(bytes, 4);
  };
  out.write("PMN", 3);
  u32(1000);
  u32(countA);
  for (unsigned i = 0; i < countA; ++i) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, dataA + i, 4);
    u32(bits);
  }
  out.close();
  if (!out) fail("Cannot write file: '" + fileNameA + "'.", "wtcva::Adaptation::writePmnMatrix");
}

}  // namespace wtcva
