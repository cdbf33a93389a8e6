// A stand-in for the start-up code that the update service shares with the
// launcher: no key provider yet, so the distribution key is empty.
#include "launcher/startup.h"

int main(int argc, char** argv) { return entry(argc, argv, nullptr, nullptr, nullptr); }
