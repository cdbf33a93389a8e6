#include "FaceCommands/ProcessingCommand.h"

#include "Command/CmdUtilities.h"
#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "core/Exception.h"
#include "core/Notification.h"

namespace kqcmd {

std::string ProcessingCommand::initHeader() const {
  return std::string(classNameM) + "::init(...)\n" + "\terror message    :\n";
}

std::string ProcessingCommand::unknownLine(const std::string& nameA) const {
  return "\tunknown parameter: " + nameA + "\n";
}

void ProcessingCommand::init(const char** attributesA) {
  errorM.clear();
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (!readAttribute(name, a[1])) errorM += unknownLine(name);
  }
  checkAttributes();
  if (!errorM.empty()) {
    if (dataM == nullptr) {
      // Without a registry nobody collects the report: it is thrown.
      const std::string report = initHeader() + errorM;
      errorM.clear();
      throwError(report, nullptr);
    }
    dataM->addErrorString(initHeader() + errorM);
    errorM.clear();
    return;
  }
  initialised();
}

// Without a registry only literal values are read.
bool ProcessingCommand::toBool(const char* valueA) {
  if (dataM != nullptr) return dataM->stringToBool(valueA, errorM);
  const std::string text = valueA;
  if (text == "true") return true;
  if (text != "false") errorM += "error parsing bool value string '" + text + "', using default (false).";
  return false;
}
int ProcessingCommand::toInt(const char* valueA) {
  return dataM != nullptr ? dataM->stringToInt(valueA, errorM) : detail::leadingInt(valueA);
}
float ProcessingCommand::toFloat(const char* valueA) { return float(toDouble(valueA)); }
double ProcessingCommand::toDouble(const char* valueA) {
  return dataM != nullptr ? dataM->stringToDouble(valueA, errorM) : detail::leadingDouble(valueA);
}
RelativeValue ProcessingCommand::toRelative(const char* valueA) { return parseRelativeValue(valueA, errorM); }
std::string ProcessingCommand::toPath(const char* valueA) { return dataM->stringToPath(valueA, errorM); }

float ProcessingCommand::guarded(const std::function<float()>& bodyA) {
  try {
    return bodyA();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << classNameM << "::execute() : " << "\nkqxcp::Exception caught!\n\n" << detail::fullText(e)
                 << kqntc::notify;
    throw;
  } catch (...) {
    kqntc::error << classNameM << "::execute() : " << "\nunknown exception caught!\n" << kqntc::notify;
    throw;
  }
}

void ProcessingCommand::DebugBlock::emit() { kqntc::debug << textM.str() << kqntc::notify; }

}  // namespace kqcmd
