// The plug-in point of the tag table. Each of the script's 143 known tags is
// made by the factory that its area registers; a known tag without one makes
// a placeholder that throws "command '<tag>' is not available" when it runs.
// Tags outside the table make plain containers.
// Registration is meant for start-up (before any parse); it is safe for
// concurrent use.
#pragma once

#include <string>
#include <vector>

namespace kqcmd {

class Command;
class CommandData;

using CommandFactory = Command* (*)(CommandData* dataA);

// Registers (or, with null, removes) the factory of a known tag; throws
// std::invalid_argument for a tag outside the table.
void registerCommandFactory(const std::string& tagA, CommandFactory factoryA);

// The known tags, in byte order.
std::vector<std::string> knownCommandTags();
// Whether the tag has a factory (false for placeholders and unknown tags).
bool commandAvailable(const std::string& tagA);

template <class T>
Command* makeCommand(CommandData* dataA) {
  return new T(dataA);
}

}  // namespace kqcmd
