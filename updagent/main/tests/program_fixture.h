// Runs `updagent` and the test program in subprocesses against a service
// manager state folder of the test's own.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/svc/manager.h"
#include "platform/svc/testing.h"

namespace updagent {

class ProgramFixture : public ::testing::Test {
 protected:
  void TearDown() override { platform::svc::testing::KillService(root, "tesvc"); }

  platform::svc::testing::ProgramResult Run(const std::vector<std::string>& argv, std::vector<std::string> env = {},
                                            const std::filesystem::path& workingDir = {}) {
    env.push_back("SCM_ROOT=" + root.string());
    // The services of tests that run side by side each listen on a free port.
    if (std::none_of(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("UPDAGENT_LOCAL_API_PORT="); })) {
      env.push_back("UPDAGENT_LOCAL_API_PORT=0");
    }
    return platform::svc::testing::RunProgram(argv, {env, workingDir});
  }
  platform::svc::Manager& Manager() {
    if (!manager) manager = std::make_unique<platform::svc::Manager>(*platform::svc::Manager::Connect(root));
    return *manager;
  }
  std::vector<platform::svc::Event> Events() { return platform::svc::ReadEvents(root, "tesvc").value(); }

  // "2026/12/16 20:10:42 <message>\n", as the program's fatal messages read.
  static bool IsFatalLine(const std::string& text, const std::string& message) {
    const std::string shape = "dddd/dd/dd dd:dd:dd ";
    if (text.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
      bool digit = text[i] >= '0' && text[i] <= '9';
      if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
    }
    return text.substr(shape.size()) == message + "\n";
  }

  platform::svc::testing::TempDir dir;
  std::filesystem::path root = dir.path() / "scm";
  std::unique_ptr<platform::svc::Manager> manager;
};

}  // namespace updagent
