// The start-up code shared by the launcher and the update service: announces the
// program, anchors the folders taken from the environment to the caller's
// working folder (the programs then change into their own), prepares the
// built-in cipher and hands over to the program's `entry`.
#include <cstdio>

#include "launcher/cipher/builtin_cipher.h"
#include "launcher/startup.h"
#include "platform/common/EnvironmentPaths.h"

int main(int argc, char** argv) {
  platform::common::anchorEnvironmentPaths();
  std::printf("%s\n", argc > 0 && argv[0] != nullptr ? argv[0] : "");
  std::fputs("Starting launcher", stdout);
  std::fflush(stdout);
  launcher::cipher::initialise();
  return entry(argc, argv, &launcher::cipher::encipheredDistributionKey, &launcher::cipher::encrypt,
               &launcher::cipher::decrypt);
}
