#include "FaceCommands/PromatCreators.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "EGM/PromatNormalization.h"
#include "EGM/PromatSelector.h"

#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <charconv>
#include <memory>

namespace kqcmd {

std::vector<std::string> CreatePromatSelector::pathList(const char* textA, std::string& errorA) const {
  std::vector<std::string> paths;
  for (const std::string& item : kqutl::separateString(textA, ",")) paths.push_back(dataM->stringToPath(item.c_str(), errorA));
  return paths;
}

std::vector<float> CreatePromatSelector::floatList(const char* textA, std::string& errorA) const {
  std::vector<float> values;
  for (const std::string& item : kqutl::separateString(textA, ",")) values.push_back(dataM->stringToFloat(item.c_str(), errorA));
  return values;
}

void CreatePromatSelector::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "promatSelectorId") {
      promatSelectorIdM = a[1];
    } else if (name == "selectorMatrices") {
      selectorMatricesM = pathList(a[1], error);
    } else if (name == "selectorValues") {
      selectorValuesM = floatList(a[1], error);
    } else if (name == "stdPromats") {
      stdPromatsM = pathList(a[1], error);
    } else if (name == "rearrPromats") {
      rearrPromatsM = pathList(a[1], error);
    } else if (name == "sfms") {
      sfmsM = pathList(a[1], error);
    } else if (name == "pmns") {
      pmnsM = pathList(a[1], error);
    } else if (name == "stdNodeWeights") {
      stdNodeWeightsM = floatList(a[1], error);
    } else if (name == "rearrNodeWeights") {
      rearrNodeWeightsM = floatList(a[1], error);
    } else if (name == "debug") {
      debugM = dataM->stringToBool(a[1], error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  error += checkCounts();
  if (!error.empty()) dataM->addErrorString("CreatePromatSelector::init(...)\n\terror message    :\n" + error);
}

std::string CreatePromatSelector::checkCounts() const {
  std::string error;
  if (promatSelectorIdM.empty()) error += "\tpromatSelectorId unspecified.\n";
  const std::size_t sets = stdPromatsM.size();
  if (!selectorMatricesM.empty()) {
    if (selectorMatricesM.size() != sets) error += "\tnumber of selectorMatrices and stdPromats inconsistent.\n";
    if (!selectorValuesM.empty() && selectorValuesM.size() != sets)
      error += "\tnumber of selectorValues and stdPromats inconsistent.\n";
  } else if (selectorValuesM.empty()) {
    error += "\twether selectorMatrices nor selectorValues specified.\n";
  } else if (selectorValuesM.size() != sets) {
    error += "\tnumber of selectorValues and stdPromats inconsistent.\n";
  }
  const auto wrongCount = [&](const std::vector<std::string>& listA) {
    return !listA.empty() && listA.size() != selectorMatricesM.size();
  };
  if (wrongCount(rearrPromatsM)) error += "\tnumber of rearrPromats invalid.\n";
  if (wrongCount(sfmsM)) error += "\tnumber of sfms invalid.\n";
  if (wrongCount(pmnsM)) error += "\tnumber of pmns invalid.\n";
  return error;
}

float CreatePromatSelector::execute() {
  try {
    auto selector = std::make_unique<kqegm::PromatSelector>();
    const auto itemOf = [](const std::vector<std::string>& listA, std::size_t iA) {
      return listA.empty() ? std::string() : listA.at(iA);
    };
    for (std::size_t i = 0; i < selectorMatricesM.size(); ++i) {
      const std::string& psm = selectorMatricesM[i];
      const std::string& stdPromat = stdPromatsM.at(i);
      if (selectorValuesM.empty())
        selector->addPromat(psm, stdPromat, itemOf(rearrPromatsM, i), itemOf(sfmsM, i), itemOf(pmnsM, i));
      else
        selector->addPromat(selectorValuesM.at(i), psm, stdPromat, itemOf(rearrPromatsM, i), itemOf(sfmsM, i),
                            itemOf(pmnsM, i));
    }
    if (!stdNodeWeightsM.empty()) selector->setStdNodeWeights(stdNodeWeightsM);
    if (!rearrNodeWeightsM.empty()) selector->setRearrNodeWeights(rearrNodeWeightsM);
    dataM->addPromatSelector(promatSelectorIdM, Owned<kqegm::PromatSelector>(std::move(selector)));
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "CreatePromatSelector::execute() : \nkqxcp::Exception caught!\n\n"
                 << (e.getMessage() != nullptr ? e.getMessage() : "") << kqntc::notify;
    throw;
  } catch (...) {
    kqntc::error << "CreatePromatSelector::execute() : \nunknown exception caught!\n" << kqntc::notify;
    throw;
  }
  return 1.0f;
}

void CreatePromatNormalization::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "id") {
      idM = a[1];
    } else if (name == "algorithm") {
      // A decimal algorithm id below 255; any other text names none.
      const std::string text = a[1];
      int id = noAlgorithmC;
      const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), id);
      algorithmM = status == std::errc() && end == text.data() + text.size() && id >= 0 && id < noAlgorithmC
                       ? id
                       : noAlgorithmC;
    } else if (name == "referenceSets") {
      const std::vector<std::string> pieces = kqutl::separateString(a[1], ",");
      referenceSetsM.resize(pieces.size());
      for (std::size_t k = 0; k < pieces.size(); ++k) referenceSetsM[k] = dataM->stringToPath(pieces[k].c_str(), error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (algorithmM == noAlgorithmC) error += "\talgorithmM unspecified or unknown";
  if (idM.empty()) error += "\tID unspecified";
  if (referenceSetsM.empty()) error += "\tpromat reference set directories unspecified";
  if (!error.empty()) dataM->addErrorString("CreatePromatNormalization::init(...)\n\terror message    :\n" + error);
}

float CreatePromatNormalization::execute() {
  try {
    auto normalization = std::make_unique<kqegm::PromatNormalization>(algorithmM);
    normalization->init(referenceSetsM);
    dataM->addPromatNormalization(idM, Owned<kqegm::PromatNormalization>(std::move(normalization)));
  } catch (const kqxcp::Exception&) {
    throw;
  } catch (...) {
    throwError("unable to create projection matrix normalization object", nullptr);
  }
  return 1.0f;
}

}  // namespace kqcmd
