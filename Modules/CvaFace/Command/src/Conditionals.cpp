#include "Command/Conditionals.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "core/Notification.h"
#include "core/StringUtils.h"

#include <map>
#include <source_location>
#include <vector>

namespace kqcmd {
namespace {

// One table per class, filled on first construction (under the parse lock).
std::map<std::string, int>& ifOperators() {
  static std::map<std::string, int> tableS;
  return tableS;
}
std::map<std::string, int>& whenOperators() {
  static std::map<std::string, int> tableS;
  return tableS;
}

void fillOperators(std::map<std::string, int>& tableA) {
  if (!tableA.empty()) return;
  tableA = {{">", 0}, {">=", 1}, {"<", 2}, {"<=", 3}, {"==", 4}, {"!=", 5}};
}

bool lookUpOperator(const std::map<std::string, int>& tableA, const std::string& operatorA, int& modeA,
                    std::string& errorA) {
  auto found = tableA.find(operatorA);
  if (found == tableA.end()) {
    errorA += "\tinvalid operator specified.\n";
    return false;
  }
  modeA = found->second;
  return true;
}

// Comparisons of 32-bit floats; a NaN operand fails every test but "!=".
bool compare(float leftA, float rightA, int modeA) {
  switch (modeA) {
    case 0: return leftA > rightA;
    case 1: return leftA >= rightA;
    case 2: return leftA < rightA;
    case 3: return leftA <= rightA;
    case 4: return leftA == rightA;
    case 5: return leftA != rightA;
    default:
      kqntc::warning << "invalid test condition" << kqntc::notify;
      return false;
  }
}

// A test text split at single blanks; valid with exactly three pieces.
std::vector<std::string> splitTest(const std::string& textA) { return kqutl::separateString(textA, " "); }

// An operand converted, or the conversion's failure described for the
// caller, in the caller's name and at its line.
float convertOperand(const CommandData& dataA, const std::string& textA, const char* sideA, const std::string& prefixA,
                     std::source_location whereA = std::source_location::current()) {
  std::string ignored;
  const std::string tail = std::string("\t Couldn't convert ") + sideA + " part of condition to float value";
  try {
    return dataA.stringToFloat(textA.c_str(), ignored);
  } catch (const kqxcp::Exception& e) {
    throwError(prefixA + "kqxcp exc caught:" + detail::fullText(e) + tail, nullptr, whereA);
  } catch (const std::exception& e) {
    throwError(prefixA + "std exc caught:" + e.what() + tail, nullptr, whereA);
  } catch (...) {
    throwError(prefixA + "unknown exc caught:" + tail.substr(2), nullptr, whereA);
  }
}

void reportInit(CommandData* dataA, const char* headA, const std::string& errorA) {
  if (!errorA.empty()) dataA->addErrorString(headA + errorA);
}

void reportUnknownAttributes(CommandData* dataA, const char** attributesA, const char* headA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && *a != nullptr; a += 2) {
    error += std::string("\tunknown parameter: ") + *a + "\n";
  }
  reportInit(dataA, headA, error);
}

}  // namespace

// ---- If

If::If(CommandData* dataA) : CommandTree(dataA) { initOperators(); }

void If::initOperators() { fillOperators(ifOperators()); }

void If::setOperator(std::string operatorA, std::string& errorA) {
  lookUpOperator(ifOperators(), operatorA, modeM, errorA);
}

void If::init(const char** attributesA) {
  std::string error;
  modeM = 7;
  bool keyword = false;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    const std::string value = a[1] != nullptr ? a[1] : "";
    if (name == "equal") {
      modeM = 4;
      equalTextM = value;
      keyword = true;
    } else if (name == "greater") {
      modeM = modeM == 2 ? 6 : 0;
      greaterTextM = value;
      keyword = true;
    } else if (name == "smaller") {
      modeM = modeM == 0 ? 6 : 2;
      smallerTextM = value;
      keyword = true;
    } else if (name == "condition") {
      const std::vector<std::string> pieces = splitTest(value);
      if (pieces.size() == 3) {
        leftM = pieces[0];
        setOperator(pieces[1], error);
        rightM = pieces[2];
        conditionM = true;
      } else {
        error += "invalid condition";
      }
    }
  }
  // Keyword values and a condition together are refused: a script uses one form.
  if (keyword && conditionM) {
    error += "\teither use keyword value (mode with 1 operand) or test (mode with 2 operands)\n";
  }
  reportInit(dataM, "If::init(...) \n\t error message    :\n", error);
}

void If::executeChildsFrom(unsigned firstA) {
  for (std::size_t i = firstA; i < childrenM.size(); ++i) childrenM[i]->execute();
}

bool If::testValue(float xA) {
  std::string ignored;
  switch (modeM) {
    case 0:
      greaterM = dataM->stringToFloat(greaterTextM.c_str(), ignored);
      return xA > greaterM;
    case 2:
      smallerM = dataM->stringToFloat(smallerTextM.c_str(), ignored);
      return xA < smallerM;
    case 4:
      equalM = dataM->stringToFloat(equalTextM.c_str(), ignored);
      return xA == equalM;
    case 6:
      smallerM = dataM->stringToFloat(smallerTextM.c_str(), ignored);
      greaterM = dataM->stringToFloat(greaterTextM.c_str(), ignored);
      return greaterM < xA && xA < smallerM;
    default:
      kqntc::warning << "spezify a correct condition" << kqntc::notify;
      return false;
  }
}

bool If::testOperands(float leftA, float rightA) { return compare(leftA, rightA, modeM); }

float If::execute() {
  if (conditionM) {
    const float left = convertOperand(*dataM, leftM, "left", "");
    const float right = convertOperand(*dataM, rightM, "right", "");
    if (testOperands(left, right)) executeChildsFrom(0);
  } else if (!childrenM.empty()) {
    const float x = childrenM.front()->execute();
    if (testValue(x)) executeChildsFrom(1);
  }
  return 1.0f;
}

// ---- When

When::When(CommandData* dataA) : CommandTree(dataA) { initOperators(); }

void When::initOperators() { fillOperators(whenOperators()); }

void When::setOperator(std::string operatorA, std::string& errorA) {
  lookUpOperator(whenOperators(), operatorA, modeM, errorA);
}

void When::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (name != "test") {
      error += "\tunknown parameter: " + name + "\n";
      continue;
    }
    const std::vector<std::string> pieces = splitTest(a[1] != nullptr ? a[1] : "");
    if (pieces.size() == 3) {
      leftM = pieces[0];
      setOperator(pieces[1], error);
      rightM = pieces[2];
    } else {
      error += "invalid test statement";
    }
  }
  reportInit(dataM, "When::init(...)\n\terror message    :\n", error);
}

bool When::testOperands(float leftA, float rightA, int modeA) { return compare(leftA, rightA, modeA); }

float When::execute() {
  const std::string prefix = "\n When::execute() : ";
  // A test that was never set keeps mode 6 and fails (with its warning).
  const float left = leftM.empty() && modeM == 6 ? 0.0f : convertOperand(*dataM, leftM, "left", prefix);
  const float right = rightM.empty() && modeM == 6 ? 0.0f : convertOperand(*dataM, rightM, "right", prefix);
  if (!testOperands(left, right, modeM)) return 0.0f;
  try {
    executeChilds();
  } catch (const kqxcp::Exception& e) {
    throwError(prefix + "kqxcp exc caught:" + detail::fullText(e), nullptr);
  } catch (...) {
    throwError(prefix + "unknown exc caught:" + "\n\nunknown exception caught!\n", nullptr);
  }
  return 1.0f;
}

// ---- Choose

void Choose::init(const char** attributesA) {
  reportUnknownAttributes(dataM, attributesA, "Choose::init(...) \n\t error message    :\n");
}

float Choose::execute() {
  const std::size_t count = childrenM.size();
  for (std::size_t i = 0; i < count; ++i) {
    const bool isWhen = dynamic_cast<When*>(childrenM[i]) != nullptr;
    if (i + 1 < count && !isWhen) {
      throwError("Child " + std::to_string(i) + " is not a When command", nullptr);
    }
    if (i + 1 == count && !isWhen && dynamic_cast<Otherwise*>(childrenM[i]) == nullptr) {
      throwError("Child " + std::to_string(i) + " is not a When or a Otherwise command", nullptr);
    }
  }
  std::string text;
  try {
    for (Command* child : childrenM) {
      if (child->execute() > 0.5f) break;
    }
    return 1.0f;
  } catch (const kqxcp::Exception& e) {
    text = "\nkqxcp::Exception caught :\n" + detail::fullText(e) + "\n";
  } catch (const std::exception& e) {
    text = std::string("\nstd::exception caught :\n") + e.what() + "\n";
  } catch (int code) {
    text = "\nint exception caught :\nErrCode : " + std::to_string(code) + "\n";
  } catch (...) {
    text = "\nunknown exception caught :\n";
  }
  kqntc::error << text << kqntc::notify;
  throwError(text, nullptr);
}

// ---- Otherwise

void Otherwise::init(const char** attributesA) {
  reportUnknownAttributes(dataM, attributesA, "Otherwise::init(...) \n\t error message    :\n");
}

float Otherwise::execute() {
  try {
    executeChilds();
  } catch (const kqxcp::Exception& e) {
    throwError("\n Otherwise::execute() : " + detail::fullText(e), nullptr);
  } catch (...) {
    throwError("\n Otherwise::execute() : \n\nunknown exception caught!\n", nullptr);
  }
  return 1.0f;
}

}  // namespace kqcmd
