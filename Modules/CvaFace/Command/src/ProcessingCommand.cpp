#include "Command/ProcessingCommand.h"

#include "Command/CmdUtilities.h"
#include "Command/CommandData.h"
#include "CommandError.h"

#include "core/Exception.h"
#include "core/Notification.h"

namespace kqcmd {

std::string ProcessingCommand::initHeader() const {
  return std::string(classNameM) + "::init(...)\n" + "\terror message    :\n";
}

void ProcessingCommand::init(const char** attributesA) {
  errorM.clear();
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (!readAttribute(name, a[1])) errorM += "\tunknown parameter: " + name + "\n";
  }
  checkAttributes();
  if (!errorM.empty()) {
    dataM->addErrorString(initHeader() + errorM);
    errorM.clear();
    return;
  }
  initialised();
}

bool ProcessingCommand::toBool(const char* valueA) { return dataM->stringToBool(valueA, errorM); }
int ProcessingCommand::toInt(const char* valueA) { return dataM->stringToInt(valueA, errorM); }
float ProcessingCommand::toFloat(const char* valueA) { return dataM->stringToFloat(valueA, errorM); }
double ProcessingCommand::toDouble(const char* valueA) { return dataM->stringToDouble(valueA, errorM); }
RelativeValue ProcessingCommand::toRelative(const char* valueA) { return parseRelativeValue(valueA, errorM); }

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
