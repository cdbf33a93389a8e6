// Attribute values and paths of the registry.
#include "Command/CommandData.h"

#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "core/FilePath.h"
#include "core/StringUtils.h"

#include <cstdlib>

namespace kqcmd {
namespace {
constexpr const char* revisionC = "$Revision: 1.52 $";
}  // namespace

std::string CommandData::checkEnvironment(const std::string& textA) const {
  if (textA.empty()) throwError("CommandData::checkEnvironment(...) : empty string", revisionC);
  const std::string name = textA.substr(1);
  switch (textA[0]) {
    case '$': {
      const char* value = std::getenv(name.c_str());
      if (value == nullptr) {
        throwError("CommandData::checkEnvironment(...)\nEnvironment variable not found : " + name, revisionC);
      }
      return kqutl::stripString(value);
    }
    case '@': {
      std::string value;
      try {
        return kqutl::stripString(getExternalParameter(name));
      } catch (const kqxcp::Exception&) {
        // Not a parameter: a stored float serves as well.
      }
      try {
        return detail::doubleText(getFloatById(name));
      } catch (const kqxcp::Exception&) {
        throwError("CommandData::checkEnvironment(...)\nExternal parameter not found : " + name, revisionC);
      }
    }
    case '#':
      try {
        return detail::doubleText(getFloatById(name));
      } catch (const kqxcp::Exception&) {
        throwError("CommandData::checkEnvironment(...)\nFloat value not found : " + name, revisionC);
      }
    default:
      return textA;
  }
}

bool CommandData::stringToBool(const char* textA, std::string& errorA) const {
  const std::string text = checkEnvironment(textA);
  if (text == "true") return true;
  if (text == "false") return false;
  errorA += "error parsing bool value string '" + text + "', using default (false).";
  return false;
}

int CommandData::stringToInt(const char* textA, std::string& errorA) const {
  static_cast<void>(errorA);
  return detail::leadingInt(checkEnvironment(textA));
}

float CommandData::stringToFloat(const char* textA, std::string& errorA) const {
  return float(stringToDouble(textA, errorA));
}

double CommandData::stringToDouble(const char* textA, std::string& errorA) const {
  static_cast<void>(errorA);
  return detail::leadingDouble(checkEnvironment(textA));
}

std::string CommandData::stringToPath(const char* textA, std::string& errorA) const {
  static_cast<void>(errorA);
  std::string path = textA;
  if (path.empty()) return path;
  kqutl::FilePath::trimPath(path, true);
  if (!path.empty()) path.pop_back();
  return path;
}

std::string CommandData::savingFolder(const std::string& pathA) const {
  if (!pathA.empty() && pathA.front() == '/') return pathA.back() == '/' ? pathA : pathA + "/";
  resultPathM->setRelativePath(pathA);
  return resultPathM->completePath();
}

std::string CommandData::removePath(const std::string& pathA) const {
  const std::size_t cut = pathA.find_last_of("\\/");
  return cut == std::string::npos ? pathA : pathA.substr(cut + 1);
}

std::string CommandData::removeFileExtension(const std::string& pathA) const {
  const std::size_t dot = pathA.rfind('.');
  return dot == std::string::npos ? pathA : pathA.substr(0, dot);
}

}  // namespace kqcmd
