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

// Parses `description` (a JavaApp), reads it in its Linux form and starts the
// application under `key`. Returns after the application has ended; an error when
// the description or the class path cannot be read, or when the virtual machine or
// the application's classes could not be started (with the reason, which the trace
// file shows too).
Status configure_and_start_java_app(std::string_view key, std::string_view description);

// The start proper: 0 when the main method ran, 1 on any failure, whose reason goes
// to `failure` when given.
int initialize_java_app(const char* jvmPath, const char* const* options, int optionCount, const char* mainClass,
                        const char* encryptClass, std::string* failure = nullptr);

}  // namespace launcher
