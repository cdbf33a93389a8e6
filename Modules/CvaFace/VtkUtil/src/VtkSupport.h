// Shared by the library's sources: throwing the core library's exception
// with the caller's source and line, optionally after writing the message to
// the error channel, and the display check the renderers make first.
#pragma once

#include <source_location>
#include <string>

class vtkPoints;

namespace kqvut::detail {

// Throws kqxcp::Exception (code -1) with the source, line and function of
// whereA, or functionA where the code's function is not the one callers know.
[[noreturn]] void raise(const std::string& messageA, const char* revisionA,
                        std::source_location whereA = std::source_location::current());
[[noreturn]] void raise(const std::string& messageA, const char* revisionA, const char* functionA,
                        std::source_location whereA = std::source_location::current());
// The same after writing messageA to the error channel.
[[noreturn]] void raiseLogged(const std::string& messageA, const char* revisionA,
                              std::source_location whereA = std::source_location::current());

// Throws unless an X display opens (DISPLAY): without one VTK's window code
// ends the process.
void requireDisplay(std::source_location whereA = std::source_location::current());

// The plain mean of the points; (0, 0, 0) for none or null.
void meanOf(vtkPoints* pointsA, double* meanA);

}  // namespace kqvut::detail
