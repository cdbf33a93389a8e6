// The application descriptions: the JSON records that tell the launcher how to
// start a Java application (`JavaApp`) or the update service's library build
// (`GoServiceApp`), their readers, and the built-in description texts.
//
// Pure functions over values; safe for concurrent use.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace launcher {

// A description that did not parse: what is wrong, and where (1-based line and column).
struct ParseError {
  std::string message;
  int line = 0;
  int column = 0;

  // "<message> at line L column C"
  std::string display() const;
  // Error("<message>", line: L, column: C), the form nested into the callers' error texts.
  std::string debug() const;
};

struct JavaApp {
  std::string jvm_path;       // Java runtime library to load
  std::string main_class;     // class whose static main runs, slash-separated
  std::string encrypt_class;  // key-provider class that gets the key natives
  std::vector<std::string> options;  // JVM options, in order, before the class path
};

struct GoServiceApp {
  std::string dll_path;     // library to load
  std::string entry_point;  // exported function to call
};

template <typename T>
using Parsed = std::variant<T, ParseError>;

// Reads a JavaApp from an object with the members jvm_path, main_class, encrypt_class
// and options (all required, others ignored), or from an array of the four values in
// that order. No text may hold a NUL byte.
Parsed<JavaApp> parseJavaApp(std::string_view json);

// Reads a GoServiceApp from an object with dll_path and entry_point, or a two-value array.
Parsed<GoServiceApp> parseGoServiceApp(std::string_view json);

// The built-in description texts (JSON with CRLF line ends), kept as the Windows
// station has them; see linux_form.h for what the Linux build makes of them.
std::string_view builtinArvoDescription();
std::string_view builtinArvadmDescription();
std::string_view builtinZorviksDescription();
std::string_view builtinUpdagentDescription();

}  // namespace launcher
