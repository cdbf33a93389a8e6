/*
 * Lets C callers inspect, tune, print and destroy a matcher configuration made of several stages,
 * which the functions here call passes. Passes are read by index, while parameters are addressed
 * by modality, instance and algorithm together. Reading and writing go through runFrame and work
 * on the MultipassConfig that the handle holds. Destroying stays outside runFrame and reports
 * through its return value, because it ends the handle itself.
 */
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "MultipassConfigStruct.h"

#include "core/Exception.h"
#include "core/Throw.h"

#include <iostream>

namespace cvb {
namespace {

using Parameter = wtcva::MultipassConfig::ParametersToChange;

// Parameters outside the enumeration are refused before the framework sees them.
bool isParameter(int parameterA) { return parameterA >= 0 && parameterA <= 4; }

// The severity must be set first, because refuse does not return.
[[noreturn]] void refuseWithSeverity(BaseStruct& handleA, const char* textA) {
  handleA.severityM = 3;
  refuse(1, textA);
}

}  // namespace
}  // namespace cvb

using cvb::MultipassConfigStruct;
using cvb::requireArgument;
using cvb::runFrame;

extern "C" {

bool cvbDestroyCvbTemplateMatcherConfigurationHandle(CvbTemplateMatcherConfigurationHandle* variableA) {
  // A null variable is a failure, but a variable holding null counts as already destroyed. As
  // success sets the variable to null, a second call with the same variable returns true.
  if (variableA == nullptr) return false;
  if (*variableA == nullptr) return true;
  auto* handle = cvb::liveHandleOrRefusal<MultipassConfigStruct>(*variableA);
  // A handle that is not live, or whose release is declined, gives false and leaves the variable
  // as it was, so the caller does not lose the handle.
  if (handle == nullptr || !cvb::releaseUnlessLastReferenceCopy(handle)) return false;
  *variableA = nullptr;
  return true;
}

bool cvbTemplateMatcherConfigurationGetNumberOfPasses(CvbTemplateMatcherConfigurationHandle configA,
                                                      unsigned* countA) {
  return runFrame<MultipassConfigStruct>(configA, [&](MultipassConfigStruct& config) {
    config.resetErrorAndCheckConsistency();
    requireArgument(countA, "pass count output");
    *countA = config.configPtrM->getNumberOfStages();
  });
}

bool cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm(CvbTemplateMatcherConfigurationHandle configA,
                                                                 unsigned passA, int* modalityA, int* instanceA,
                                                                 int* algorithmA) {
  return runFrame<MultipassConfigStruct>(configA, [&](MultipassConfigStruct& config) {
    config.resetErrorAndCheckConsistency();
    requireArgument(modalityA, "modality output");
    requireArgument(instanceA, "instance output");
    requireArgument(algorithmA, "algorithm output");
    const auto& stages = config.configPtrM->stages;
    // operator[] makes no range check of its own. With three stages, passes 0 to 2 are accepted;
    // with none, each index fails. The outputs are written only after this test, so a bad index
    // leaves them unchanged.
    if (passA >= stages.size()) {
      kqxcp::throwError("invalid vector<T> subscript", nullptr);
    }
    *modalityA = int(stages[passA].modality);
    *instanceA = int(stages[passA].instance);
    *algorithmA = int(stages[passA].algorithm);
  });
}

bool cvbTemplateMatcherConfigurationSetParameter(CvbTemplateMatcherConfigurationHandle configA, int modalityA,
                                                 int instanceA, int algorithmA, int parameterA, float valueA) {
  return runFrame<MultipassConfigStruct>(configA, [&](MultipassConfigStruct& config) {
    config.modify();
    config.resetErrorAndCheckConsistency();
    // The order of the operands matters: setData, and with it the cast to Parameter, is reached
    // only for 0 to 4. A parameter such as 5 and a setData that returns false end in the same
    // refusal.
    if (!cvb::isParameter(parameterA) ||
        !config.configPtrM->setData(wtidy::Modality(modalityA), wtidy::Instance(instanceA),
                                    wtidy::Algorithm(algorithmA), cvb::Parameter(parameterA), valueA)) {
      cvb::refuseWithSeverity(config, "Set parameter failed.");
    }
  });
}

bool cvbTemplateMatcherConfigurationGetParameter(CvbTemplateMatcherConfigurationHandle configA, int modalityA,
                                                 int instanceA, int algorithmA, int parameterA, float* valueA) {
  return runFrame<MultipassConfigStruct>(configA, [&](MultipassConfigStruct& config) {
    config.resetErrorAndCheckConsistency();
    requireArgument(valueA, "value output");
    // getData writes straight into the caller's variable. A parameter outside 0 to 4 skips the
    // call, so the variable then keeps its value. No reference-copy check is made, as the
    // configuration is only read.
    if (!cvb::isParameter(parameterA) ||
        !config.configPtrM->getData(wtidy::Modality(modalityA), wtidy::Instance(instanceA),
                                    wtidy::Algorithm(algorithmA), cvb::Parameter(parameterA), *valueA)) {
      cvb::refuseWithSeverity(config, "Get parameter failed.");
    }
  });
}

bool cvbTemplateMatcherConfigurationDump(CvbTemplateMatcherConfigurationHandle configA) {
  return runFrame<MultipassConfigStruct>(configA, [&](MultipassConfigStruct& config) {
    config.resetErrorAndCheckConsistency();
    config.configPtrM->info(std::cout);
    // Flushing pushes the text out at once, so it is not held back in the stream's buffer while
    // the process goes on.
    std::cout.flush();
  });
}

}  // extern "C"
