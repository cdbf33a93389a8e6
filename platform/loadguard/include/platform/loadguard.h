// Keeps a process's signal handlers intact across the loading of our
// libraries. Some libraries we depend on probe the processor at load time by
// installing a handler and putting the old one back with signal(), which
// drops the old handler's flags and mask: a host such as a JVM is left with
// its handler called without the signal information it asked for.
//
// The guard library is initialised before every other library of the same
// load and records the handlers; the library that pulls in the probing
// dependencies calls platformRestoreSignalHandlers() from its own
// initialiser.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Puts back the recorded flags and mask of every handler that is still the
// recorded handler but lost them since the guard was initialised. A handler
// replaced by another one is left alone. Returns the number of handlers put
// back. Later calls do nothing.
int platformRestoreSignalHandlers(void);

#ifdef __cplusplus
}
#endif
