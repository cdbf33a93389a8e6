#include "FaceCommands/IlmCommands.h"

#include "Command/CommandData.h"
#include "IlmCommandSupport.h"

namespace kqcmd {

std::string PerformIlm::initHeader() const { return "PerformIlm::init(...)\n"; }

std::span<const Attribute<PerformIlm>> PerformIlm::attributes() {
  static constexpr Attribute<PerformIlm> rowsC[] = {
      {"ilmId", &PerformIlm::ilmIdM},
  };
  return rowsC;
}

void PerformIlm::checkAttributes() {
  if (ilmIdM.empty()) errorM += "\tilmId unspecified.\n";
}

float PerformIlm::execute() {
  try {
    dataM->getIlmCmdById(ilmIdM);
  } catch (...) {
    detail::IlmTails tails;
    tails.standard = "\n\nstd exception caught!\n\n";
    tails.unknown = "\n\nunknown exception caught!\n";
    detail::rethrowIlmFailure("PerformIlm::execute() : \nilmId\t: " + ilmIdM, "$Revision: 1.2 $", {}, tails);
  }
  return 1.0f;
}

}  // namespace kqcmd
