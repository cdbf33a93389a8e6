/*
 * Builds error chains and searches them by short name; copies of an error share its cause.
 */
#include "updagent/error.h"

namespace updagent {

Error::Error(std::string text, std::string shortName)
    : present_(true), text_(std::move(text)), shortName_(std::move(shortName)) {}

Error Error::Wrap(std::string_view context, const Error& cause, std::string shortName) {
  Error wrapped(std::string(context) + ": " + cause.Text(), std::move(shortName));
  // A nil cause is not linked, yet the result is still an error, with the text "context: <nil>".
  if (cause) wrapped.cause_ = std::make_shared<const Error>(cause);
  return wrapped;
}

const std::string& Error::Text() const {
  static const std::string nilText = "<nil>";
  return present_ ? text_ : nilText;
}

const Error& Error::Cause() const {
  static const Error nil;
  return cause_ ? *cause_ : nil;
}

bool Error::Is(std::string_view shortName) const {
  // Stops at the first nil, so a nil error matches no name.
  for (const Error* e = this; e && *e; e = e->cause_.get()) {
    if (e->shortName_ == shortName) return true;
  }
  return false;
}

}  // namespace updagent
