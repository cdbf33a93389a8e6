// Runs the Python references beside these tests with Debian's interpreter,
// exchanging little-endian binary files in a temporary folder.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orlec::testing {

// True when /usr/bin/python3 with numpy is there.
bool HavePythonReference();

// Runs /usr/bin/python3 <tests folder>/<script> <arguments>; its exit status.
int RunPythonReference(const std::string& scriptA, const std::vector<std::string>& argumentsA);

// Little-endian writing and reading of binary exchange files.
class ByteWriter {
public:
  template <typename T>
  void put(T valueA) {
    const auto* bytes = reinterpret_cast<const char*>(&valueA);
    dataM.append(bytes, sizeof valueA);
  }
  void putBytes(const uint8_t* bytesA, size_t countA) { dataM.append(reinterpret_cast<const char*>(bytesA), countA); }
  const std::string& data() const { return dataM; }

private:
  std::string dataM;
};

class ByteReader {
public:
  explicit ByteReader(std::string dataA) : dataM(std::move(dataA)) {}
  template <typename T>
  T get() {
    T value{};
    if (positionM + sizeof value <= dataM.size()) std::memcpy(&value, dataM.data() + positionM, sizeof value);
    positionM += sizeof value;
    return value;
  }
  bool exhausted() const { return positionM >= dataM.size(); }
  size_t size() const { return dataM.size(); }
  const std::string& data() const { return dataM; }

private:
  std::string dataM;
  size_t positionM = 0;
};

}  // namespace orlec::testing
