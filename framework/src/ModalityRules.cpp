#include "framework/ModalityRules.h"

namespace wtidy {

std::string instanceMismatchText(Modality modalityA, Instance instanceA) {
  bool valid = true;
  const char* name = "";
  switch (modalityA) {
    case face:
      valid = instanceA == faceFrontal;
      name = "Face";
      break;
    case fingerprint:
      valid = instanceA >= fingerUnknown && instanceA <= fingerPlainThumbs;
      name = "Fingerprint";
      break;
    case iris:
      valid = instanceA == irisLeft || instanceA == irisRight;
      name = "Iris";
      break;
    default: return {};
  }
  if (valid || instanceA == unknownInstance) return {};
  return "Instance '" + Types::instance2Text(instanceA) + "' is not valid for modality " + name + ".";
}

bool algorithmOfModality(Modality modalityA, Algorithm algorithmA) {
  switch (modalityA) {
    case face: return algorithmA >= hgm && algorithmA <= hgmPyrBitSmwSb;
    case fingerprint: return algorithmA >= fingerprintUnknownAlgorithm && algorithmA <= rqfi;
    case iris: return algorithmA == cldIrisHalvekSdk || algorithmA == orlec2010;
    default: return true;
  }
}

}  // namespace wtidy
