// The plug-in point of the tag table. The engine keeps the lookup; the tags
// and their factories are entered whole by the module's table when the
// module loads (every tag: FaceCommands/src/CommandTags.def). A known tag
// without a factory makes a placeholder that throws "command '<tag>' is not
// available" when it runs; tags outside the table make plain containers.
// Entering and registration are meant for start-up (before any parse); they
// are safe for concurrent use.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kqcmd {

class Command;
class CommandData;

using CommandFactory = Command* (*)(CommandData* dataA);

enum class TagKind {
  command,    // makes its factory's command (a placeholder without one)
  container,  // a plain container: no command of its own
};

struct TagEntry {
  const char* tag;
  CommandFactory factory;  // null: not available (always null for a container)
  TagKind kind = TagKind::command;
};

// Enters the table's tags; an entry for a tag already known replaces it.
void enterTagTable(std::span<const TagEntry> entriesA);

// Registers (or, with null, removes) the factory of a known command tag;
// throws std::invalid_argument for a container or a tag outside the table.
void registerCommandFactory(const std::string& tagA, CommandFactory factoryA);

// The known tags, in byte order.
std::vector<std::string> knownCommandTags();
// Whether the tag has a factory (false for placeholders, containers and
// unknown tags).
bool commandAvailable(const std::string& tagA);

template <class T>
Command* makeCommand(CommandData* dataA) {
  return new T(dataA);
}

}  // namespace kqcmd
