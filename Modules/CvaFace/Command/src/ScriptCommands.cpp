#include "Command/ScriptCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandStruct.h"
#include "Command/CommandError.h"

#include "core/Notification.h"

#include <cstdio>
#include <iostream>

namespace kqcmd {
namespace {
constexpr const char* revisionC = "$Revision: 1.2 $";
}

void ExternalParameters::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) {
      error += "parsing error.";
      break;
    }
    dataM->addExternalParameter(a[0], a[1]);
  }
  if (!error.empty()) dataM->addErrorString("ExternalParameters::init(...)\n\terror message    :\n" + error);
}

void BreakPoint::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    const char* value = a[1] != nullptr ? a[1] : "";
    if (name == "messages" || name == "message") {
      messageM = value;
    } else if (name == "continue") {
      continueM = dataM->stringToBool(value, error);
    } else if (name == "writeLog") {
      writeLogM = dataM->stringToBool(value, error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (!error.empty()) dataM->addErrorString("BreakPoint::init(...)\n\terror message    :\n" + error);
}

float BreakPoint::execute() {
  if (writeLogM) kqntc::log << "breakPoint : " << messageM << kqntc::notify;
  dataM->setChanged();
  dataM->notifyObserver();
  std::cerr << "breakPoint : " << messageM << std::endl;
  if (!continueM) std::cin.get();  // an end of input ends the wait at once
  return 1.0f;
}

void ExecuteTag::init(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (std::string(a[0]) == "tag" && a[1] != nullptr) tagM = a[1];
  }
}

float ExecuteTag::execute() { throwError("ExecuteTag::execute(): call execute (parentNode)", revisionC); }

float ExecuteTag::execute(Command* parentA) {
  if (parentA != nullptr) static_cast<void>(parentA->type());
  throwError("ExecuteTag::execute(parentNode) :: parent must be an imageLoop object", revisionC);
}

void ExecuteCommand::init(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (std::string(a[0]) == "tag" && a[1] != nullptr) tagM = a[1];
  }
}

float ExecuteCommand::execute() {
  auto found = stateM->sections.find(tagM);
  if (found == stateM->sections.end()) {
    throwError("ExecuteCommand::execute(): tag with name : " + tagM + " not specified.", revisionC);
  }
  if (found->second == nullptr) {
    throwError("ExecuteCommand::execute(): tag with name : " + tagM + ": Null pointer assignment.", revisionC);
  }
  found->second->execute();
  return 1.0f;
}

}  // namespace kqcmd
