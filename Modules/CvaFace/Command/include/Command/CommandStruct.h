// The parse state of one parser: the top-level sections by name, the stack
// of open elements (bottom: the root tree, which owns the whole tree) and
// the current depth. Used by one parser, under its parse lock or on the
// thread that runs its sections.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kqcmd {

class Command;

struct commandStruct {
  commandStruct();
  ~commandStruct();
  commandStruct(const commandStruct&) = delete;
  commandStruct& operator=(const commandStruct&) = delete;

  // Frees the tree and starts again with an empty root; reports on the error
  // channel when elements were still open.
  void reset();
  Command* root() const { return elementStack.front(); }

  std::map<std::string, Command*> sections;
  std::vector<Command*> elementStack;
  int depth = 0;
};

}  // namespace kqcmd
