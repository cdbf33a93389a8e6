// Measures whether arithmetic on subnormal numbers is slow on the calling
// thread and switches that thread's flush-to-zero and denormals-are-zero
// modes. run() takes a fraction of a second with the modes on and can take
// seconds with them off.
// One object serves one thread at a time; the modes belong to the thread.
#pragma once

#include <memory>
#include <sstream>
#include <string>

namespace kqutl {

class Subnormal {
public:
  Subnormal();
  ~Subnormal();
  Subnormal(const Subnormal&) = delete;
  Subnormal& operator=(const Subnormal&) = delete;

  void clear();
  std::string msg() const { return messagesM->str(); }
  bool isFtzOk() const { return ftzOkM; }
  static void ftzOn();
  static void ftzOff();
  void run();

private:
  static bool isdenorm(double* xA);

  bool ftzOkM = false;
  std::unique_ptr<std::ostringstream> messagesM;
};

// Kept for their callers; they do nothing.
void save_FPU_MMX_SSE_state(unsigned char* stateA);
void restore_FPU_MMX_SSE_state(unsigned char* stateA);

}  // namespace kqutl
