// The text of the last engine result code: codes map to string ids, whose
// texts come from the error-text library when it is loaded. Not safe for
// concurrent use of one object.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace finger6 {

// The string id of an engine result code, or none.
std::optional<std::int32_t> ErrorStringId(std::int32_t code);

class ErrorText {
 public:
  // Looks up the text of a string id in the error-text library; none when
  // the library has no such string.
  using Lookup = std::function<std::optional<std::string>(std::int32_t id)>;

  // An empty lookup stands for a library that could not be loaded.
  explicit ErrorText(Lookup lookup = {}) : lookup_(std::move(lookup)) {}

  // Codes 3 and 1000 keep the last text. With a library, the text of the
  // code's id (at most 255 characters), or empty and false when it has none;
  // without one, "Error Description Unavailable.".
  bool setErrorText(std::int32_t code);
  const std::string& lastText() const { return lastText_; }

 private:
  Lookup lookup_;
  std::string lastText_;
};

}  // namespace finger6
