// Runs tests/feature_reference.py (numpy) on arrays the test writes into a
// fresh folder and reads back the "name value" lines it prints.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/testsupport.h"

namespace feature_testing {

// Empty when /usr/bin/python3 with numpy is there, else why not.
std::string missingPython();

class Reference {
public:
  template <class T>
  void save(const std::string& nameA, const std::vector<T>& valuesA) {
    saveBytes(nameA, valuesA.data(), valuesA.size() * sizeof(T));
  }
  // Throws std::runtime_error when the script fails.
  std::map<std::string, double> run(const std::string& modeA, const std::vector<std::string>& argumentsA) const;
  // Where a file the script writes is found.
  std::string path(const std::string& nameA) const { return std::string(dirM.path(nameA)); }

private:
  void saveBytes(const std::string& nameA, const void* dataA, std::size_t bytesA);
  platform::testsupport::TempDir dirM;
};

// Numbers as the script's comma lists.
std::string commaList(const std::vector<float>& valuesA);

}  // namespace feature_testing
