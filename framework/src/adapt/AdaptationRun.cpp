// The adaptation run: decides from the parameters and the first template
// what to compute, streams the collected template files once per pass into
// the calculators and the pyramid adaptation, and writes the results into
// the output folder.
#include "framework/Adaptation.h"

#include "AdaptationSupport.h"
#include "EGM/PromatSelector.h"
#include "EGM/SubspaceTransform.h"
#include "FaceHGM/FaceHGM.h"
#include "core/FilePath.h"
#include "framework/BioMetricTriple.h"
#include "framework/BioRecordImp.h"
#include "framework/IdRecordImp.h"
#include "framework/SubSpaceTrafoPromatCalculator.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

namespace wtcva {

namespace adaptation {

// The results of one algorithm of the calculators (hgmRaw, fHgmRaw, dicar).
struct Family {
  Family(const char* nameA, wtidy::Algorithm algorithmA) : name(nameA), algorithm(algorithmA) {}

  const char* name;  // "hgm", "fastHgm", "dicar"
  wtidy::Algorithm algorithm;
  bool present = false;
  bool standard = false, rearranged = false, sfm = false, psm = false, pmn = false;
  std::unique_ptr<wtidy::SubSpaceTrafoPromatCalculator> standardCalculator, rearrangedCalculator, sfmCalculator;
  std::unique_ptr<kqegm::SubspaceTransform> transform;
  std::string psmName, sfmName, standardName, rearrangedName;
  unsigned count = 0;

  void forEachCalculator(const std::function<void(wtidy::SubSpaceTrafoPromatCalculator&)>& callA) const {
    for (const std::unique_ptr<wtidy::SubSpaceTrafoPromatCalculator>* calculator : {&standardCalculator, &rearrangedCalculator, &sfmCalculator})
      if (*calculator) callA(**calculator);
  }
};

}  // namespace adaptation

namespace {

using adaptation::fail;
using wtidy::SubSpaceTrafoPromatCalculator;
using Calculator = std::unique_ptr<SubSpaceTrafoPromatCalculator>;
using adaptation::Family;
using BlockVisitor = std::function<void(const wtidy::TemplateBlockImp&)>;

constexpr const char* runFunctionC = "wtcva::Adaptation::adaptation";

// Reads each file's face record and visits every block of every template
// of it, in collection order; one record is held at a time.
void forEachBlock(const std::vector<std::string>& filesA, const BlockVisitor& visitA) {
  for (const std::string& name : filesA) {
    std::ifstream in(name, std::ios::binary);
    if (!in) fail("Cannot open file: '" + name + "'.", runFunctionC);
    wtidy::IdRecordImp record;
    record.read(in);
    const wtidy::BioRecordImp* face = record.getBioRecord(wtidy::face, wtidy::faceFrontal, true);
    for (unsigned t = 0; t < face->nTemplates(); ++t)
      for (const auto& [algorithm, block] : face->getTemplateByIndex(t, true)->templateBlockMap())
        if (block != nullptr) visitA(*block);
  }
}

void tooFew(const char* kindA, unsigned countA) {
  fail(std::string("Too few valid ") + kindA + " templates found for " + kindA +
           " projection matrix calculation (" + std::to_string(countA) + "). At least 100 templates required.",
       runFunctionC);
}

const char* dataTypeWord(int valueA) {
  switch (valueA) {
    case 0: return "byte";
    case 1: return "float";
    case 3: return "bit";
    default: return "";
  }
}

Calculator makeCalculator(SubSpaceTrafoPromatCalculator::CalculationMode modeA, int ngsvA, int nssvA,
                          float thresholdA, int binsA) {
  auto calculator = std::make_unique<SubSpaceTrafoPromatCalculator>();
  calculator->setCalculationMode(modeA, unsigned(ngsvA), unsigned(nssvA), thresholdA, unsigned(binsA), 61, 20, 1000);
  return calculator;
}

// The pyramid engine's training text exceptions become framework exceptions.
template <class Call>
void pyramidCall(Call&& callA) {
  try {
    callA();
  } catch (const char* text) {
    fail(std::string("pyramid adaptation: ") + text, runFunctionC);
  }
}

}  // namespace

class Adaptation::Run {
public:
  explicit Run(Adaptation& ownerA) : ownerM(ownerA), filesM(ownerA.templateFileNamesM) {}

  void execute();

private:
  int parameter(AdaptationParameter parameterA) { return ownerM.parameterOrZero(parameterA); }
  std::string output(const std::string& nameA) const { return ownerM.outputDirectoryM + "/" + nameA; }
  void setUp();
  void selectorMatrices();
  void sfmStage();
  void covarianceStage();
  // The parts of covarianceStage: one block into the covariances of its
  // family (after the family's SFM transform), and a family's matrices
  // written once every block is in.
  void addToCovariances(const wtidy::TemplateBlockImp& blockA, std::vector<unsigned char>& bufferA);
  void writePromats(Family& familyA);
  void normalisationStage();

  Adaptation& ownerM;
  const std::vector<std::string>& filesM;
  Family familiesM[3] = {{"hgm", wtidy::hgmRaw}, {"fastHgm", wtidy::fHgmRaw}, {"dicar", wtidy::dicar}};
  Family& hgmM = familiesM[0];
  bool hasHgmPyrM = false;
  bool faceClassifierM = false;
  bool hgmPyrM = false;
  float thresholdM = 0;
  Calculator faceClassifierCalculatorM;
  std::unique_ptr<RD::FaceHGM> pyramidEngineM;
};

void Adaptation::Run::setUp() {
  const unsigned n = static_cast<unsigned>(filesM.size());
  if (n < 100)
    fail("Too few templates found for adaptation (" + std::to_string(n) + "). At least 100 templates required.",
         runFunctionC);
  wtidy::IdRecordImp first;
  first.read(filesM.front());
  const auto has = [&first](wtidy::Algorithm algorithmA) {
    return first.hasTemplateBlock(wtidy::BioMetricTriple{wtidy::face, wtidy::faceFrontal, algorithmA});
  };
  for (Family& family : familiesM) family.present = has(family.algorithm);
  hasHgmPyrM = has(wtidy::hgmPyrRaw);

  const AdaptationParameter flags[3][5] = {{doHgmS, doHgmR, doSfmHgm, doPsmHgm, doPmnHgm},
                                           {doFastHgmS, doFastHgmR, doSfmFastHgm, doPsmFastHgm, doPmnFastHgm},
                                           {doDicarS, doDicarR, doSfmDicar, doPsmDicar, doPmnDicar}};
  faceClassifierM = parameter(fc) > 0;
  for (int f = 0; f < 3; ++f) {
    Family& family = familiesM[f];
    family.standard = parameter(flags[f][0]) >= 1 && family.present;
    family.rearranged = parameter(flags[f][1]) >= 1 && family.present;
    family.sfm = parameter(flags[f][2]) >= 1 && family.present;
    family.psm = parameter(flags[f][3]) >= 1 && family.present;
    family.pmn = parameter(flags[f][4]) >= 1 && family.present;
  }
  hgmPyrM = parameter(doHgmPyr) >= 1 && hasHgmPyrM;
  thresholdM = std::pow(10.0f, float(parameter(eigenValueThreshold)));

  using Mode = SubSpaceTrafoPromatCalculator::CalculationMode;
  const AdaptationParameter skips[3][4] = {{hgmS1, hgmS2, hgmR1, hgmR2},
                                           {fhgmS1, fhgmS2, fhgmR1, fhgmR2},
                                           {dicarS1, dicarS2, dicarR1, dicarR2}};
  if (faceClassifierM) faceClassifierCalculatorM = makeCalculator(Mode::faceClassifierC, 0, 0, thresholdM, 200);
  for (int f = 0; f < 3; ++f) {
    Family& family = familiesM[f];
    if (family.standard)
      family.standardCalculator =
          makeCalculator(Mode::covStandardC, parameter(skips[f][0]), parameter(skips[f][1]), thresholdM, 200);
    if (family.rearranged)
      family.rearrangedCalculator =
          makeCalculator(Mode::covRearrangedC, parameter(skips[f][2]), parameter(skips[f][3]), thresholdM, 200);
  }
  for (Family& family : familiesM)
    if (family.sfm) family.sfmCalculator = makeCalculator(Mode::sfmC, 0, 0, thresholdM, parameter(nSfmBins));
}

void Adaptation::Run::selectorMatrices() {
  const AdaptationParameter sizes[3][2] = {{nHgmPsmNodes, nHgmPsmEigenVecs},
                                           {nFastHgmPsmNodes, nFastHgmPsmEigenVecs},
                                           {nDicarPsmNodes, nDicarPsmEigenVecs}};
  for (int f = 0; f < 3; ++f) {
    Family& family = familiesM[f];
    if (!family.psm) continue;
    family.psmName = output(std::string("pm_") + family.name + ".psm");
    SubSpaceTrafoPromatCalculator calculator;
    calculator.calculatePromatSelectorMat(filesM, family.algorithm, family.psmName, unsigned(parameter(sizes[f][0])),
                                          unsigned(parameter(sizes[f][1])),
                                          unsigned(std::min<std::size_t>(filesM.size(), 1000)));
  }
}

void Adaptation::Run::sfmStage() {
  forEachBlock(filesM, [&](const wtidy::TemplateBlockImp& blockA) {
    for (Family& family : familiesM)
      if (blockA.algorithm() == family.algorithm && family.sfmCalculator)
        family.sfmCalculator->updateSfmMinMax(blockA.galleryDataPtr(), blockA.gallerySize());
  });
  for (Family& family : familiesM) family.count = 0;
  forEachBlock(filesM, [&](const wtidy::TemplateBlockImp& blockA) {
    for (Family& family : familiesM)
      if (blockA.algorithm() == family.algorithm && family.present) {
        if (family.sfmCalculator)
          family.sfmCalculator->updateSfmHistograms(blockA.galleryDataPtr(), blockA.gallerySize());
        ++family.count;
      }
  });
  for (Family& family : familiesM) {
    if (!family.present) continue;
    const bool dicar = family.algorithm == wtidy::dicar;
    if ((dicar || family.standard || family.rearranged) && family.count < 100) tooFew(family.name, family.count);
    if (!family.sfm) continue;
    // Named only once written, so later stages never load a missing file.
    const std::string name = output(std::string("pm_") + family.name + "sfm.pmt");
    family.sfmCalculator->calculateSfmHistograms(name);
    family.sfmName = name;
    family.sfmCalculator.reset();
  }
}

void Adaptation::Run::covarianceStage() {
  for (Family& family : familiesM) {
    if (!family.sfm) continue;
    family.transform = std::make_unique<kqegm::SubspaceTransform>();
    family.transform->readSfmMat(family.sfmName);
  }
  for (Family& family : familiesM) family.count = 0;
  unsigned pyramidCount = 0;
  std::vector<unsigned char> buffer;
  forEachBlock(filesM, [&](const wtidy::TemplateBlockImp& blockA) {
    addToCovariances(blockA, buffer);
    if (blockA.algorithm() == wtidy::hgmPyrRaw && hgmPyrM) {
      const unsigned count = blockA.gallerySize() / 4;  // trailing bytes are ignored
      std::vector<float> values(count);
      if (count > 0) std::memcpy(values.data(), blockA.galleryDataPtr(), std::size_t(count) * 4);
      pyramidCall([&] { pyramidEngineM->adaptation.add(RD::BVector<float>(values)); });
      ++pyramidCount;
    }
  });

  if (hgmM.present || faceClassifierM) {
    if ((hgmM.standard || hgmM.rearranged || faceClassifierM) && hgmM.count < 100) tooFew("hgm", hgmM.count);
  }
  for (Family& family : familiesM) writePromats(family);
  if (hgmPyrM) {
    if (pyramidCount < 100) tooFew("hgmPyrRaw", pyramidCount);
    pyramidCall([&] { pyramidEngineM->adaptation.compute(output("pm_hgmPyr.pmt"), true); });
    pyramidEngineM.reset();
  }
}

void Adaptation::Run::addToCovariances(const wtidy::TemplateBlockImp& blockA, std::vector<unsigned char>& bufferA) {
  const wtidy::Algorithm algorithm = blockA.algorithm();
  for (Family& family : familiesM) {
    if (algorithm != family.algorithm) continue;
    const bool hgm = &family == &hgmM;
    if (!family.present && !(hgm && faceClassifierM)) continue;
    bufferA.assign(blockA.galleryDataPtr(), blockA.galleryDataPtr() + blockA.gallerySize());
    if (family.transform) family.transform->sfmTransformFeatures(bufferA.data(), unsigned(bufferA.size()));
    for (const Calculator* calculator : {&family.standardCalculator, &family.rearrangedCalculator})
      if (*calculator) (*calculator)->updateCovarianceMatrices(bufferA.data(), unsigned(bufferA.size()));
    if (hgm && faceClassifierCalculatorM)
      faceClassifierCalculatorM->updateCovarianceMatrices(bufferA.data(), unsigned(bufferA.size()));
    ++family.count;
  }
}

void Adaptation::Run::writePromats(Family& familyA) {
  const bool hgm = &familyA == &hgmM;
  if (!familyA.present && !(hgm && faceClassifierM)) return;
  if (!hgm) {
    const bool dicar = familyA.algorithm == wtidy::dicar;
    if ((dicar || familyA.standard || familyA.rearranged) && familyA.count < 100) tooFew(familyA.name, familyA.count);
  }
  if (familyA.standardCalculator) {
    familyA.standardName = output(std::string("pm_") + familyA.name + "s.pmt");
    familyA.standardCalculator->calculatePromatsFromCovarianceMatrices(familyA.standardName);
    familyA.standardCalculator.reset();
  }
  if (familyA.rearrangedCalculator) {
    familyA.rearrangedName = output(std::string("pm_") + familyA.name + "r.pmt");
    familyA.rearrangedCalculator->calculatePromatsFromCovarianceMatricesRearrangedFeatures(familyA.rearrangedName);
    familyA.rearrangedCalculator.reset();
  }
  if (hgm && faceClassifierCalculatorM) {
    faceClassifierCalculatorM->calculateFaceClassifierPromats(output("pm_hgmfc.pmt"),
                                                              unsigned(parameter(fcExpansionLength)));
    faceClassifierCalculatorM.reset();
  }
}

void Adaptation::Run::normalisationStage() {
  const AdaptationParameter types[3] = {pmnDataTypeHgm, pmnDataTypeFastHgm, pmnDataTypeDicar};
  std::vector<std::unique_ptr<kqegm::PromatSelector>> selectors;
  for (int f = 0; f < 3; ++f) {
    Family& family = familiesM[f];
    if (!family.pmn) continue;
    const bool standardFirst = family.standard || !family.rearranged;
    auto selector = std::make_unique<kqegm::PromatSelector>();
    selector->addPromat(family.psmName, standardFirst ? family.standardName : family.rearrangedName,
                        standardFirst ? family.rearrangedName : "", family.sfmName, "");
    selectors.push_back(std::move(selector));
    std::ignore = kqutl::FilePath::mkdir(output(std::string("RS_") + family.name + "_" + dataTypeWord(parameter(types[f]))));
  }
  // The reference sets are not computed (nothing is settled for them); the
  // pass reads every record once as the stage does.
  forEachBlock(filesM, [](const wtidy::TemplateBlockImp&) {});
}

void Adaptation::Run::execute() {
  setUp();
  selectorMatrices();
  // Only the engine's pyramid adaptation is used. Its score maps are not: an
  // empty data folder keeps the engine from requiring them (it fails on
  // missing maps), so a station without them still adapts.
  if (hgmPyrM)
    pyramidCall([&] { pyramidEngineM = std::make_unique<RD::FaceHGM>("", "none", "none", "none", false, "float"); });
  bool promats = faceClassifierM, sfm = false;
  for (const Family& family : familiesM) {
    promats = promats || family.standard || family.rearranged;
    sfm = sfm || family.sfm;
  }
  if (promats || sfm) {
    // The calculators take the algorithm of the first file's blocks.
    std::vector<std::string> first(filesM.begin(), filesM.begin() + 1);
    forEachBlock(first, [&](const wtidy::TemplateBlockImp& blockA) {
      for (Family& family : familiesM) {
        const bool hgm = &family == &hgmM;
        if (blockA.algorithm() != family.algorithm || !(family.present || (hgm && faceClassifierM))) continue;
        family.forEachCalculator([&](SubSpaceTrafoPromatCalculator& c) { c.setAlgorithm(blockA.algorithm()); });
        if (hgm && faceClassifierCalculatorM) faceClassifierCalculatorM->setAlgorithm(blockA.algorithm());
      }
    });
    if (sfm) sfmStage();
  }
  if (promats || hgmPyrM) covarianceStage();
  bool pmn = false;
  for (const Family& family : familiesM) pmn = pmn || family.pmn;
  if (pmn) normalisationStage();
}

void Adaptation::adaptation() {
  adaptation::wrapped(runFunctionC, [&] {
    Run run(*this);
    run.execute();
  });
}

}  // namespace wtcva
