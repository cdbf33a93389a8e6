// The outcome of a handle's last Init call, for the calls that need one that
// succeeded. A failed Init puts the handle back to its never-initialised
// state and keeps the cause, so that the calls after it are refused as
// before any Init, their text naming that cause. One handle's outcome is
// used by one thread at a time, as the handle is.
#pragma once

#include "CallFrame.h"

#include <string>

namespace cvb {

class InitOutcome {
 public:
  // whatA names the handle ("verifier"), initCallA its Init function.
  InitOutcome(const char* whatA, const char* initCallA) : whatM(whatA), initCallM(initCallA) {}

  // Runs initA; when it fails, resetA puts the handle back to its
  // never-initialised state and the failure, recorded once in the handle,
  // ends the call.
  template <class Init, class Reset>
  void run(BaseStruct& handleA, Init&& initA, Reset&& resetA) {
    readyM = false;
    try {
      initA();
    } catch (const Refusal& refusalA) {
      failureM = refusalA.text;
      resetA();
      throw;
    } catch (...) {
      recordCaughtException(handleA);
      failureM = handleA.errorTextM;
      resetA();
      throw Refusal{handleA.errorCodeM, handleA.errorTextM};
    }
    readyM = true;
    failureM.clear();
  }

  bool ready() const { return readyM; }
  bool failed() const { return !readyM && !failureM.empty(); }

  // "The verifier is not initialised: cvbVerifierInit has not been called."
  // or "...: its cvbVerifierInit failed: <cause>".
  std::string notInitialisedText() const {
    const std::string head = "The " + std::string(whatM) + " is not initialised: ";
    return failureM.empty() ? head + initCallM + " has not been called."
                            : head + "its " + initCallM + " failed: " + failureM;
  }

  // Refuses the call with codeA unless the last Init succeeded.
  void require(int codeA) const {
    if (!readyM) refuse(codeA, notInitialisedText());
  }

 private:
  const char* whatM;
  const char* initCallM;
  bool readyM = false;
  std::string failureM;
};

}  // namespace cvb
