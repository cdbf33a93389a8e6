// Starts a Java application inside this process: creates the Java virtual machine
// through the invocation interface, registers the key natives on the application's
// key-provider class, runs the main class's static main and destroys the machine.
//
// At most one virtual machine per process: call the start once, from one thread.
// The start layer writes its own trace to launcher-logs/launcher-cpp.log below the
// installation folder, when that folder exists (see log::openLogFile).
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "launcher/status.h"

namespace launcher {

// The options handed to the virtual machine: `descriptionOptions` in order, then
// "-Djava.class.path=" with the class-path entries of `key` joined by `separator`.
// Gives the error text for a key without a class-path table.
std::variant<std::vector<std::string>, std::string> javaOptions(std::string_view key,
                                                                const std::vector<std::string>& descriptionOptions,
                                                                char separator);

// How a Java application's run ended.
enum class JavaAppEnd {
  returned,    // main returned and the machine was destroyed (its other threads had ended)
  notStarted,  // the description, the class path, the machine or the classes failed
  threw,       // an exception escaped main; it is logged at ERROR with its top frames
};
struct JavaAppRun {
  JavaAppEnd end;
  Status status;  // success only when main returned; otherwise the reason
};

// Parses `description` (a JavaApp), reads it in its Linux form and starts the
// application under `key`. Returns after the application has ended: main has
// returned or thrown and the virtual machine has been destroyed.
JavaAppRun run_java_app(std::string_view key, std::string_view description);

// run_java_app's status: an error when the application did not start (the reason is
// in the trace file too) or when an exception escaped its main.
Status configure_and_start_java_app(std::string_view key, std::string_view description);

inline constexpr int kJavaMainReturned = 0;
inline constexpr int kJavaNotStarted = 1;
inline constexpr int kJavaMainThrew = 2;

// The start proper: kJavaMainReturned, kJavaNotStarted or kJavaMainThrew. The
// reason for the last two (for a throw "<class>: <message>") goes to `failure`
// when given.
int initialize_java_app(const char* jvmPath, const char* const* options, int optionCount, const char* mainClass,
                        const char* encryptClass, std::string* failure = nullptr);

}  // namespace launcher
