// Typed read access to a command line (argc, argv): options "-name value"
// and flags "-name". Entry 0 (the program name) and null entries are never
// matched. The strings are not copied: they must outlive the object.
#pragma once

#include <string>
#include <vector>

namespace RD {

class BCmdLine {
 public:
  BCmdLine(int argc, const char* const* argv) : argcM(argc), argvM(argv) {}

  bool hasFlag(const char* name) const;
  // The entry after the first entry equal to name, or null.
  const char* findValue(const char* name) const;

  const char* getArgument(const char* name) const;
  std::string getString(const char* name) const;
  std::string getStringOr(const char* name) const;
  std::string getStringOr(const char* name, const std::string& fallback) const;
  // A missing or unreadable value gives the default; without one it throws.
  int getInt(const char* name, const int* fallback) const;
  int getInt(const char* name, int fallback) const { return getInt(name, &fallback); }
  float getFloat(const char* name, const float* fallback) const;
  float getFloat(const char* name, float fallback) const { return getFloat(name, &fallback); }
  // Argument n after the program name, n from 0.
  std::string getArg(int n) const;
  int getNofArgs() const { return argcM - 1; }

 private:
  int argcM;
  const char* const* argvM;
};

// Options prefix1 .. prefix<count>.
std::vector<float> getFloatOptions(const BCmdLine& cmd, const std::string& prefix, int count, float fallback);
std::vector<bool> getFlagOptions(const BCmdLine& cmd, const std::string& prefix, int count);
// With "-col-ordered", a missing option i >= 1 continues from option i - 1 plus 1.
std::vector<int> getIntOptions(const BCmdLine& cmd, const std::string& prefix, int count, int fallback);

}  // namespace RD
