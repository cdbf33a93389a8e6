// What a Java exception that escaped an application's main says, read through the
// native interface: "<class>: <message>", the top frames of its stack and the
// causes below it. Every text read is bounded and kept on one line, so a hostile
// or huge message neither floods the log nor forges records in it.
//
// Called on the thread that ran main, before the virtual machine is destroyed.
#pragma once

#include <jni.h>

#include <cstddef>
#include <string>
#include <vector>

namespace launcher {

struct JavaExceptionText {
  std::string summary;              // "java.lang.IllegalStateException: boom"
  std::vector<std::string> frames;  // "org.x.Main.main(Main.java:12)", the innermost first
  std::vector<std::string> causes;  // the summaries of getCause(), outermost first

  // The summary, "\n\tat <frame>" per frame and "\nCaused by: <cause>" per cause.
  std::string logText() const;
};

inline constexpr std::size_t kJavaExceptionFrames = 5;
inline constexpr std::size_t kJavaExceptionCauses = 3;

// REQUIRES: no exception is pending on `env` (`thrown` was taken and cleared).
// Calls that fail while reading (a full heap, say) are cleared and leave their
// part out; the class name is the last resort.
JavaExceptionText describeJavaException(JNIEnv* env, jthrowable thrown);

}  // namespace launcher
