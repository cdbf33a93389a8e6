// Loads the given libraries into a process whose SIGILL and SIGSEGV handlers
// take signal information, as a JVM's do, and fails when a load changed
// either handler's function, flags or mask.
//
//   platform_loadguard_check <library> [<library> ...]
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

static void hostHandler(int signalA, siginfo_t* infoA, void* contextA) {
  (void)signalA;
  (void)infoA;
  (void)contextA;
}

static const int watchedC[] = {SIGILL, SIGSEGV};

// Signal by signal: the kernel fills only part of a sigset_t.
static int sameMask(const sigset_t* aA, const sigset_t* bA) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(aA, signal) != sigismember(bA, signal)) return 0;
  }
  return 1;
}

int main(int argcA, char** argvA) {
  struct sigaction installed[2];
  for (int i = 0; i < 2; ++i) {
    memset(&installed[i], 0, sizeof installed[i]);
    installed[i].sa_sigaction = hostHandler;
    installed[i].sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&installed[i].sa_mask);
    sigdelset(&installed[i].sa_mask, watchedC[i]);
    // Read back: the C library adds flags of its own (a restorer).
    if (sigaction(watchedC[i], &installed[i], NULL) != 0 || sigaction(watchedC[i], NULL, &installed[i]) != 0) return 2;
  }
  int failures = 0;
  for (int k = 1; k < argcA; ++k) {
    if (dlopen(argvA[k], RTLD_NOW | RTLD_GLOBAL) == NULL) {
      fprintf(stderr, "cannot load %s: %s\n", argvA[k], dlerror());
      return 2;
    }
    for (int i = 0; i < 2; ++i) {
      struct sigaction now;
      sigaction(watchedC[i], NULL, &now);
      if (now.sa_sigaction != hostHandler || now.sa_flags != installed[i].sa_flags ||
          !sameMask(&now.sa_mask, &installed[i].sa_mask)) {
        fprintf(stderr, "loading %s changed the handler of signal %d (flags %#x, expected %#x)\n", argvA[k],
                watchedC[i], (unsigned)now.sa_flags, (unsigned)installed[i].sa_flags);
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
