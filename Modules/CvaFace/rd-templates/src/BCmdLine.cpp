#include "rd/BCmdLine.h"

#include "rd/BError.h"
#include "rd/BStreams.h"

#include <cstring>
#include <sstream>

namespace RD {

namespace {

// Reads one T from the value; a missing or unreadable value takes the
// default, and without a default throws.
template <class T>
T readNumber(const BCmdLine& cmd, const char* name, const T* fallback) {
  const char* value = cmd.findValue(name);
  if (value) {
    std::istringstream in{std::string(value)};
    T number{};
    if (in >> number) return number;
  }
  if (!fallback) throwText("Missing flag : %s", name ? name : "(null)");
  return *fallback;
}

std::string numbered(const std::string& prefix, int i) { return prefix + intToString(i + 1, 0); }

}  // namespace

bool BCmdLine::hasFlag(const char* name) const {
  if (!name) return false;
  for (int i = 1; i < argcM; ++i)
    if (argvM[i] && std::strcmp(argvM[i], name) == 0) return true;
  return false;
}

const char* BCmdLine::findValue(const char* name) const {
  if (!name) return nullptr;
  for (int i = 1; i < argcM; ++i) {
    if (!argvM[i] || std::strcmp(argvM[i], name) != 0) continue;
    return i + 1 < argcM ? argvM[i + 1] : nullptr;
  }
  return nullptr;
}

const char* BCmdLine::getArgument(const char* name) const {
  const char* value = findValue(name);
  if (!value) throwText("Missing argument : %s \n", name ? name : "(null)");
  return value;
}

std::string BCmdLine::getString(const char* name) const { return getArgument(name); }

std::string BCmdLine::getStringOr(const char* name) const {
  const char* value = findValue(name);
  return value ? value : "";
}

std::string BCmdLine::getStringOr(const char* name, const std::string& fallback) const {
  const char* value = findValue(name);
  return value && *value ? value : fallback;
}

int BCmdLine::getInt(const char* name, const int* fallback) const { return readNumber(*this, name, fallback); }

float BCmdLine::getFloat(const char* name, const float* fallback) const { return readNumber(*this, name, fallback); }

std::string BCmdLine::getArg(int n) const {
  if (n < 0) throwText("Negative index %d in BCmdLine::getArg( int n)\n", n);
  if (n >= argcM - 1) throw "To few args in BCmdLine::getArg( int n)\n";
  const char* arg = argvM[n + 1];
  return arg ? arg : "";
}

std::vector<float> getFloatOptions(const BCmdLine& cmd, const std::string& prefix, int count, float fallback) {
  std::vector<float> values;
  for (int i = 0; i < count; ++i) values.push_back(cmd.getFloat(numbered(prefix, i).c_str(), fallback));
  return values;
}

std::vector<bool> getFlagOptions(const BCmdLine& cmd, const std::string& prefix, int count) {
  std::vector<bool> flags;
  for (int i = 0; i < count; ++i) flags.push_back(cmd.hasFlag(numbered(prefix, i).c_str()));
  return flags;
}

std::vector<int> getIntOptions(const BCmdLine& cmd, const std::string& prefix, int count, int fallback) {
  const bool ordered = cmd.hasFlag("-col-ordered");
  std::vector<int> values;
  for (int i = 0; i < count; ++i) {
    const std::string name = numbered(prefix, i);
    if (ordered && i >= 1 && !cmd.hasFlag(name.c_str()))
      values.push_back(values.back() + 1);
    else
      values.push_back(cmd.getInt(name.c_str(), fallback));
  }
  return values;
}

}  // namespace RD
