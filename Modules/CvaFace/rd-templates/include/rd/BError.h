// Thrown texts of the numeric templates: every error is thrown as a
// const char* that points into a per-thread buffer, so concurrent throwers
// never overwrite each other's message.
#pragma once

namespace RD {

// Formats like printf into this thread's message buffer and throws the text.
[[noreturn]] void throwText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace RD
