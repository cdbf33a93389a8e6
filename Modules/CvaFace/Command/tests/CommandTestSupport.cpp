/*
 * Gives the tests scratch files, recorded notifications, attribute arrays, an outside Python and a
 * command whose effects can be seen. The folder, recorder and debug level objects undo their
 * effect in their destructors, so they belong in the scope of the test that needs them. The mark
 * command writes its id into the registry's trace buffer, and a test reads that buffer back to
 * learn which commands ran and in what order. Running a script ties these together: register the
 * mark command, write the file, parse, execute main, return the trace.
 */
#include "CommandTestSupport.h"

#include "core/CorvanaInformation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace kqcmd::testing {

// The process id and a random number together keep test processes running side by side out of each
// other's folders.
TempDir::TempDir() {
  std::random_device random;
  pathM = std::filesystem::temp_directory_path() /
          ("cvaface-command-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(pathM);
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(pathM, ignored);
}

// Missing parent folders are made first, so a name like "parts/part.ent" works. Binary mode keeps
// line ends and zero bytes as given, and a file of the same name is replaced.
std::string TempDir::write(const std::string& nameA, const std::string& bytesA) const {
  const std::string path = file(nameA);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytesA.data(), std::streamsize(bytesA.size()));
  return path;
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string readFile(const std::string& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

ChannelRecorder::ChannelRecorder(kqntc::Notification& channelA) : channelM(channelA) { channelM.setDevice(this); }

void ChannelRecorder::notify(const std::string& textA) {
  // The channel hands its record over with the terminating zero.
  std::string text = textA;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  messagesM.push_back(text);
}

// The channel is left without a device and does not get back an earlier one, so recorders of the
// same channel should not overlap.
ChannelRecorder::~ChannelRecorder() { channelM.setDevice(nullptr); }

// A message counts once, however often the text occurs in it.
std::size_t ChannelRecorder::count(const std::string& textA) const {
  std::size_t n = 0;
  for (const std::string& message : messagesM) n += message.find(textA) != std::string::npos ? 1 : 0;
  return n;
}

// The level is shared by the whole process. The old value is saved in the initializer, before the
// body overwrites it, so nested scopes unwind correctly.
DebugLevel::DebugLevel(unsigned levelA) : oldM(kqutl::CorvanaInformation::debugLevelS) {
  kqutl::CorvanaInformation::debugLevelS = levelA;
}

DebugLevel::~DebugLevel() { kqutl::CorvanaInformation::debugLevelS = oldM; }

Attributes::Attributes(const AttributePairs& pairsA) {
  for (const auto& [name, value] : pairsA) {
    textsM.push_back(name);
    textsM.push_back(value);
  }
  // Pointers are taken after the last text is stored: a growing vector moves its strings, and
  // pointers to short ones would dangle. The pair id, a becomes "id", "a", null.
  for (const std::string& text : textsM) pointersM.push_back(text.c_str());
  pointersM.push_back(nullptr);
}

std::string pythonPath() {
  const char* path = std::getenv("CVAFACE_PYTHON");
  return path != nullptr ? path : "/usr/bin/python3";
}

// True when the interpreter can be run and the import exits with 0. The text goes straight into an
// import statement, so "sys, re" would test two modules.
bool pythonHas(const std::string& modulesA) {
  if (access(pythonPath().c_str(), X_OK) != 0) return false;
  const std::string command = pythonPath() + " -c 'import " + modulesA + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The input reaches the script through a file, so writing it cannot block against output not yet
// read. A nonzero exit fails the test, yet the output so far is returned.
std::string runPython(const std::string& scriptA, const std::string& inputA) {
  TempDir dir;
  const std::string script = dir.write("check.py", scriptA);
  const std::string input = dir.write("input.bin", inputA);
  const std::string command = pythonPath() + " " + script + " < " + input;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::string();
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << "python3 failed: " << output;
  return output;
}

}  // namespace kqcmd::testing

#include "Command/CommandData.h"
#include "Command/CommandFactory.h"
#include "core/Exception.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace kqcmd::testing {

// Names and values alternate up to the null, hence the step of two. Unknown names are ignored, and
// initFail throws whatever its value.
void MarkCommand::init(const char** attributesA) {
  for (const char** a = attributesA; a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (name == "id") idM = a[1];
    if (name == "value") valueM = std::atof(a[1]);
    if (name == "result") resultM = float(std::atof(a[1]));
    if (name == "fail") failM = a[1];
    if (name == "sleepMs") sleepMsM = std::atoi(a[1]);
    if (name == "initFail") throw std::runtime_error("init failed");
  }
}

float MarkCommand::execute() {
  if (sleepMsM > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMsM));
  // The mark and the value are stored before any throw, so a failing command still appears in the
  // trace.
  dataM->addBuffer("trace", trace(*dataM) + idM + ";");
  dataM->addFloat(idM, valueM);
  if (failM == "kqxcp") throw kqxcp::Exception(("mark " + idM + " failed").c_str(), "Mark.cpp", 7, "kqcmd::Mark", "1", 5);
  if (failM == "std") throw std::runtime_error("mark " + idM + " failed");
  if (failM == "int") throw 42;
  // A double is neither an int nor a standard exception, so it reaches the handler for unknown
  // kinds.
  if (failM == "other") throw 2.5;
  return resultM;
}

void registerMarkCommand() { registerCommandFactory(markTagC, &makeCommand<MarkCommand>); }

// The registry throws for a missing buffer; here that means that no mark has run yet.
std::string trace(const CommandData& dataA) {
  try {
    return dataA.getBufferById("trace");
  } catch (const kqxcp::Exception&) {
    return std::string();
  }
}

}  // namespace kqcmd::testing

#include "Command/CommandParser.h"

namespace kqcmd::testing {

std::string runScript(const TempDir& dirA, const std::string& bodyA, std::uint64_t engineIdA) {
  registerMarkCommand();
  const std::string path = dirA.write("run.xml", "<?xml version=\"1.0\"?>\n<script>" + bodyA + "</script>\n");
  CommandParser parser(engineIdA);
  parser.parseXmlFile(path);
  parser.executeMain();
  // The trace is returned by value, as the parser ends with this function.
  return trace(*parser.getData());
}

// Without a "\nin " the search gives npos and substr keeps the whole text. Exceptions of other
// kinds pass through to the caller.
std::string thrownText(const std::function<void()>& callA, bool cutA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    return cutA ? text.substr(0, text.find("\nin ")) : text;
  }
  return "(no exception)";
}

}  // namespace kqcmd::testing
