// Helpers of the face module's command tests: attribute arrays and the
// error text a command's init leaves in a fresh registry.
#pragma once

#include "Command/CommandData.h"
#include "core/Notification.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace cmdtest {

// A null-terminated attribute array that owns its texts.
using Pairs = std::vector<std::pair<std::string, std::string>>;

class Attributes {
public:
  Attributes(std::initializer_list<std::pair<std::string, std::string>> pairsA) : Attributes(Pairs(pairsA)) {}
  Attributes(const Pairs& pairsA) {
    for (const auto& pair : pairsA) {
      textsM.push_back(pair.first);
      textsM.push_back(pair.second);
    }
    for (const std::string& text : textsM) pointersM.push_back(text.c_str());
    pointersM.push_back(nullptr);
  }
  const char** get() { return pointersM.data(); }

private:
  std::vector<std::string> textsM;
  std::vector<const char*> pointersM;
};

// Collects what the error channel notifies while it lives.
class ErrorRecorder : public kqntc::Device {
public:
  ErrorRecorder() { kqntc::error.setDevice(this); }
  ~ErrorRecorder() override { kqntc::error.setDevice(nullptr); }
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override { texts.push_back(textA.c_str()); }
  std::vector<std::string> texts;
};

// The whole content of a file, empty when it cannot be read.
inline std::string fileText(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

template <class C>
std::string initErrors(const Pairs& pairsA) {
  kqcmd::CommandData data;
  C command(&data);
  Attributes attributes(pairsA);
  command.init(attributes.get());
  return data.getErrorString();
}

}  // namespace cmdtest
