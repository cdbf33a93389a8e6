#include "FaceCommands/IlmCommands.h"

#include "Command/CommandData.h"
#include "Command/ImageStruct.h"
#include "Command/CommandError.h"
#include "IlmCommandSupport.h"

#include "CvaImage/Image.h"
#include "EGM/FloatGraph.h"
#include "ILM/ILMatch"
#include "Matrix/Matrix"
#include "core/Exception.h"
#include "core/FilePath.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace kqcmd {

namespace {
constexpr const char* saveRevisionC = "$Revision: 1.1 $";
}  // namespace

std::string IlmSaveCoefficients::initHeader() const { return "IlmSaveCoefficients::init(...)\n"; }

std::span<const Attribute<IlmSaveCoefficients>> IlmSaveCoefficients::attributes() {
  static constexpr Attribute<IlmSaveCoefficients> rowsC[] = {
      {"debug", &IlmSaveCoefficients::debugM, optionalC, "false"},
      {"ilmId", &IlmSaveCoefficients::ilmIdM, requiredC},
      {"byImageId", &IlmSaveCoefficients::byImageIdM},
      {"filename", &IlmSaveCoefficients::filenameM},
      {"numberOfAppearances", &IlmSaveCoefficients::numberOfAppearancesM, optionalC, "-1"},
      {"destGraphId", &IlmSaveCoefficients::destGraphIdM},
      {"nAppsToSkip", &IlmSaveCoefficients::nAppsToSkipM, optionalC, "-1"},
      {"nNodes", &IlmSaveCoefficients::nNodesM, optionalC, "-1"},
      {"nFrequencies", &IlmSaveCoefficients::nFrequenciesM, optionalC, "-1"},
      {"nOrientations", &IlmSaveCoefficients::nOrientationsM, optionalC, "-1"},
  };
  return rowsC;
}

void IlmSaveCoefficients::checkAttributes() {
  TableCommand::checkAttributes();
  if (numberOfAppearancesM < 1) errorM += "\tnumberOfAppearances unspecified or invalid.\n";
  if (!filenameM.empty() && byImageIdM.empty()) errorM += "\tbyImageId unspecified.\n";
  if (!destGraphIdM.empty()) {
    if (nAppsToSkipM < 0) errorM += "\tnAppsToSkip unspecified or invalid.\n";
    if (nNodesM < 1) errorM += "\tnNodes unspecified or invalid.\n";
    if (nFrequenciesM < 1) errorM += "\tnFrequencies unspecified or invalid.\n";
    if (nOrientationsM < 1) errorM += "\tnOrientations unspecified or invalid.\n";
    // The graph header holds 9 bits of nodes, 4 of frequencies, 5 of orientations.
    if (nNodesM > 511 || nFrequenciesM > 15 || nOrientationsM > 31)
      errorM += "\tnNodes, nFrequencies or nOrientations beyond the graph header (511, 15, 31).\n";
  }
  if (destGraphIdM.empty() && filenameM.empty()) errorM += "\tdestGraphId and/or filename must be specified.\n";
}

std::string IlmSaveCoefficients::filePath() const {
  kqutl::FilePath* results = dataM->getResultPath();
  results->setRelativePath("");
  return results->completePath() + "/" + filenameM;
}

void IlmSaveCoefficients::initialised() {
  if (filenameM.empty()) return;
  // Creates the file when missing; never truncates it.
  std::ofstream out(filePath(), std::ios::app);
  // Named as callers and logs know it.
  if (!out)
    throwError(std::string("IlmSaveCoefficients::execute():\n") + "can't open file " + filenameM + "\n", saveRevisionC,
               {.function = "kqcmd::IlmSaveCoefficients::init"});
}

std::string IlmSaveCoefficients::imageLabel() const {
  const ImageStruct* holder = dataM->getConstImageMapById(byImageIdM);
  std::string name = dataM->removeFileExtension(dataM->removePath(holder->imageName()));
  if (name.empty() && holder->image() != nullptr) name = holder->image()->name();
  if (name.empty()) name = std::to_string(holder->imageId());
  return name;
}

void IlmSaveCoefficients::run() {
  const unsigned count = unsigned(numberOfAppearancesM);
  for (wtilm::ILMatch* fitter : dataM->getIlmCmdById(ilmIdM)) {
    const std::unique_ptr<wtmtx::Matrix> coefficients(fitter->appearanceParamsForRecognition(count));
    if (!destGraphIdM.empty()) {
      const int features = nFrequenciesM * nOrientationsM * nNodesM;
      if (features != numberOfAppearancesM - nAppsToSkipM) {
        std::ostringstream text;
        text << "\nilmId\t\t\t\t: " << ilmIdM << "\nnumberOfAppearances\t: " << numberOfAppearancesM
             << "\nnNodesM\t\t\t\t: " << nNodesM << "\nnFrequenciesM\t\t: " << nFrequenciesM << "\nnAppsToSkipM\t\t\t: "
             << nAppsToSkipM << "\nfilename\t\t\t\t: " << filenameM
             << "\n\nNumber of features in graph are not equal to number of appearance parameters.\n\n";
        // Named as callers and logs know it.
        throwError(text.str(), saveRevisionC, {.function = "kqcmd::IlmSaveCoefficients::execute"});
      }
      std::vector<float> values;
      for (int i = nAppsToSkipM; i < numberOfAppearancesM; ++i) values.push_back(coefficients->value(unsigned(i), 0));
      auto* graph = new kqegm::FloatGraph(kqegm::notTransformedC, unsigned(nNodesM), unsigned(nFrequenciesM),
                                          unsigned(nOrientationsM), kqegm::absC, 0, 1, 0, 0, values.data(), 0, {}, {},
                                          kqegm::DisplayGraph());
      dataM->destroyGraph(destGraphIdM);
      dataM->addGraph(destGraphIdM, Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(graph)));
    }
    if (!filenameM.empty()) {
      std::ofstream out(filePath(), std::ios::app | std::ios::binary);
      // Named as callers and logs know it.
      if (!out)
        throwError(std::string("IlmSaveCoefficients::execute():\n") + "can't open file " + filenameM + "\n",
                   saveRevisionC, {.function = "kqcmd::IlmSaveCoefficients::execute"});
      std::ostringstream line;
      line << imageLabel();
      for (unsigned i = 0; i < count; ++i) line << "," << coefficients->value(i, 0);
      line << "\n";
      out << line.str();
    }
  }
}

float IlmSaveCoefficients::execute() {
  try {
    run();
  } catch (...) {
    std::ostringstream head;
    head << "IlmSaveCoefficients::execute() : " << "\nilmId\t\t\t\t: " << ilmIdM << "\nnumberOfAppearances\t: "
         << numberOfAppearancesM << "\nbyImageId\t\t\t: " << byImageIdM << "\nfilename\t\t\t\t: " << filenameM;
    detail::rethrowIlmFailure(head.str(), saveRevisionC);
  }
  return 1.0f;
}

}  // namespace kqcmd
