// Linked with -z initfirst: its initialiser runs before those of the other
// libraries loaded with it, so it sees the handlers as the host left them.
#include "platform/loadguard.h"

#include <signal.h>
#include <stddef.h>

static struct sigaction recordedS[NSIG];
static int recordedValidS[NSIG];

__attribute__((constructor)) static void recordSignalHandlers(void) {
  for (int signal = 1; signal < NSIG; ++signal) {
    recordedValidS[signal] = sigaction(signal, NULL, &recordedS[signal]) == 0;
  }
}

static int sameHandler(const struct sigaction* aA, const struct sigaction* bA) {
  // sa_handler and sa_sigaction share their storage.
  return aA->sa_handler == bA->sa_handler;
}

// Compared signal by signal: the kernel fills only part of a sigset_t.
static int sameSettings(const struct sigaction* aA, const struct sigaction* bA) {
  if (aA->sa_flags != bA->sa_flags) return 0;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&aA->sa_mask, signal) != sigismember(&bA->sa_mask, signal)) return 0;
  }
  return 1;
}

int platformRestoreSignalHandlers(void) {
  int restored = 0;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (!recordedValidS[signal]) continue;
    recordedValidS[signal] = 0;
    const struct sigaction* recorded = &recordedS[signal];
    if (recorded->sa_handler == SIG_DFL || recorded->sa_handler == SIG_IGN) continue;
    struct sigaction current;
    if (sigaction(signal, NULL, &current) != 0) continue;
    if (!sameHandler(&current, recorded) || sameSettings(&current, recorded)) continue;
    if (sigaction(signal, recorded, NULL) == 0) ++restored;
  }
  return restored;
}
