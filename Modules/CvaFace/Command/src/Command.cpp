#include "Command/Command.h"

#include "Command/CommandError.h"

#include "core/CorvanaInformation.h"
#include "core/Notification.h"

#include <exception>

namespace kqcmd {
namespace {
constexpr const char* commandRevisionC = "$Revision: 1.7 $";
constexpr const char* treeRevisionC = "%version: 7 %";
}  // namespace

const char* const Command::versionS = commandRevisionC;
const char* const CommandTree::versionS = treeRevisionC;

Command::Command(const Command& otherA) : dataM(otherA.dataM), nameM(otherA.nameM) {
  if (!otherA.childrenM.empty()) {
    throwError("Command '" + otherA.nameM + "' has childs and cannot be copied", commandRevisionC);
  }
}

Command& Command::operator=(const Command& otherA) {
  if (this == &otherA) return *this;
  if (!otherA.childrenM.empty() || !childrenM.empty()) {
    throwError("Command '" + otherA.nameM + "' has childs and cannot be copied", commandRevisionC);
  }
  dataM = otherA.dataM;
  nameM = otherA.nameM;
  return *this;
}

Command::Command(Command* otherA) {
  if (otherA != nullptr) {
    dataM = otherA->dataM;
    nameM = otherA->nameM;
  }
  throwError("Command::Command( Command* commandPtrA )\n\n!!! This constructor is obsolete. Don't use it !!!",
             commandRevisionC);
}

Command::~Command() {
  for (Command*& child : childrenM) {
    delete child;
    child = nullptr;
  }
}

void Command::addChild(Command* childA) {
  static_cast<void>(childA);
  throwError("Command '" + nameM + "' allows no childs : ", commandRevisionC);
}

void Command::executeChilds(Command* parentA) {
  static_cast<void>(parentA);
  throwError("Command '" + nameM + "' has no childs : ", commandRevisionC);
}

void CommandTree::init(const char** attributesA) { static_cast<void>(attributesA); }

float CommandTree::execute() {
  executeChilds();
  return 1.0f;
}

void CommandTree::addChild(Command* childA) {
  if (childA == nullptr) {
    throwError("Command '" + nameM + "' : a null child is refused", treeRevisionC);
  }
  childrenM.push_back(childA);
}

void CommandTree::executeChilds() {
  const std::size_t count = childrenM.size();
  std::size_t index = 0;
  std::string header;
  std::string detail;
  try {
    for (; index < count; ++index) {
      Command* child = childrenM[index];
      if (kqutl::CorvanaInformation::debugLevelS > 6) {
        kqntc::debug << "execute : " << (child != nullptr ? child->getName() : std::string()) << kqntc::notify;
      }
      child->execute();
    }
    return;
  } catch (const kqxcp::Exception& e) {
    header = "\nkqxcp::Exception caught in CommandTree :\n";
    detail = detail::fullText(e) + "\n";
  } catch (const std::exception& e) {
    header = "\nstd::exception caught in CommandTree :\n";
    detail = std::string(e.what()) + "\n";
  } catch (int code) {
    header = "\nint exception caught in CommandTree :\n";
    detail = "ErrCode : " + std::to_string(code) + "\n";
  } catch (...) {
    header = "\nunknown exception caught in CommandTree :\n";
  }
  const Command* failed = childrenM[index];
  const std::string childName = failed != nullptr ? failed->getName() : std::string("Command pointer is NULL");
  throwError(header + "Section : " + nameM + "\n" + "Command : " + std::to_string(index + 1) + "/" +
                 std::to_string(count) + " - " + childName + "\n" + detail,
             treeRevisionC);
}

}  // namespace kqcmd
