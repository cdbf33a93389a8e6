#include "Command/CreateObject.h"

#include "Command/CommandData.h"
#include "Command/EngineServices.h"
#include "Command/CommandError.h"

#include "core/CpuInfo.h"

#include <vector>

namespace kqcmd {
namespace {

template <class Engine, class Destroy, class Add>
void createEngines(const char* classNameA, const std::string& idA, const std::string& modelFileA, int maxThreadsA,
                   const FittingSupport<Engine>& supportA, Destroy destroyA, Add addA) {
  const std::string prefix = std::string("\n") + classNameA + "::execute() : ";
  const std::string function = std::string("kqcmd::") + classNameA + "::execute";
  std::string step;
  try {
    step = "destroy ILM Model";
    destroyA(idA);
    const unsigned count = CreateFittingEngines::engineCount(maxThreadsA, kqutl::cpuNumber());
    // On any failure the engines made so far are deleted, so the registry
    // never receives a partial set.
    std::vector<Owned<Engine>> engines;
    for (unsigned i = 0; i < count; ++i) {
      step = "Create ILM";
      if (supportA.make == nullptr || supportA.loadModel == nullptr) {
        throwError("the model-fitting engine is not available", nullptr, {.function = function.c_str()});
      }
      Owned<Engine> engine = supportA.make();
      if (engine.get() == nullptr)
        throwError("no model-fitting engine was made", nullptr, {.function = function.c_str()});
      engines.push_back(std::move(engine));
      step = "Load ILM Model";
      supportA.loadModel(*engines.back().get(), modelFileA);
    }
    step = "add ILM Model";
    addA(idA, std::move(engines));
  } catch (const kqxcp::Exception& e) {
    throwError(prefix + step + detail::fullText(e), nullptr, {.function = function.c_str()});
  } catch (...) {
    throwError(prefix + step + "... unknown Exception", nullptr, {.function = function.c_str()});
  }
}

}  // namespace

unsigned CreateFittingEngines::engineCount(int requestA, unsigned processorsA) {
  if (requestA != 0 && unsigned(requestA) - 1u <= processorsA) return unsigned(requestA);
  return processorsA;
}

void CreateFittingEngines::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "id") {
      idM = a[1];
    } else if (name == "modelFilename") {
      modelFileM = dataM->stringToPath(a[1], error);
    } else if (name == "maxNumOfThreads") {
      maxThreadsM = dataM->stringToInt(a[1], error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (modelFileM.empty()) error += "\tmodelFilename unspecified";
  if (idM.empty()) error += "\tid unspecified";
  if (!error.empty()) dataM->addErrorString(std::string(classNameM) + "::init(...)\n\terror message    :\n" + error);
}

float CreateIlmCmd::execute() {
  createEngines<wtilm::ILMatch>(
      classNameM, idM, modelFileM, maxThreadsM, fittingSupport(), [this](const std::string& idA) { dataM->destroyIlmCmd(idA); },
      [this](const std::string& idA, std::vector<Owned<wtilm::ILMatch>> enginesA) {
        dataM->addIlmCmd(idA, std::move(enginesA));
      });
  return 1.0f;
}

float CreateIlm3dCmd::execute() {
  createEngines<wtilm::ILMatch3d>(
      classNameM, idM, modelFileM, maxThreadsM, fittingSupport3d(),
      [this](const std::string& idA) { dataM->destroyIlm3dCmd(idA); },
      [this](const std::string& idA, std::vector<Owned<wtilm::ILMatch3d>> enginesA) {
        dataM->addIlm3dCmd(idA, std::move(enginesA));
      });
  return 1.0f;
}

}  // namespace kqcmd
