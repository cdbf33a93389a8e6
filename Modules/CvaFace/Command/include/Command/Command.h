// The base of every face script command and the plain container command.
// A command is bound to its engine's registry (not owned), carries its
// element's tag as its name and owns its children, which it deletes.
// Commands take no locks: one tree runs on one thread at a time.
#pragma once

#include <string>
#include <vector>

namespace kqcmd {

class CommandData;

// The kind a command reports; only the numbers occur in the system.
enum CommandType : int {
  commandTypeContainer = 5,
  commandTypeIf = 7,
};

class Command {
public:
  static const char* const versionS;

  Command() = default;
  explicit Command(CommandData* dataA) : dataM(dataA) {}
  // Copies share the children: allowed only for commands without children
  // (a copy of a command with children throws, so no child is deleted twice).
  Command(const Command& otherA);
  Command& operator=(const Command& otherA);
  // Obsolete: always throws.
  explicit Command(Command* otherA);
  virtual ~Command();

  // Attributes: the XML parser's null-terminated name/value array. Problems
  // go to the registry's error text, not thrown.
  virtual void init(const char** attributesA) = 0;
  virtual float execute() = 0;
  virtual CommandType type() const = 0;
  // The base refuses children.
  virtual void addChild(Command* childA);
  // The names of the attributes init reads, for tests and help texts; empty
  // when the command keeps no attribute table.
  virtual std::vector<std::string> attributeNames() const { return {}; }
  // The names of the table's attributes whose value is not the default the
  // table gives (on a command before init: where table and members disagree).
  virtual std::vector<std::string> nonDefaultAttributes() const { return {}; }
  // True when init takes names outside the table without a report.
  virtual bool ignoresUnknownAttributes() const { return false; }

  void setName(const std::string& nameA) { nameM = nameA; }
  const std::string& getName() const { return nameM; }
  const std::vector<Command*>& children() const { return childrenM; }

protected:
  // Refuses: no command runs its children through this.
  virtual void executeChilds(Command* parentA);

  CommandData* dataM = nullptr;
  std::vector<Command*> childrenM;
  std::string nameM;
};

class CommandTree : public Command {
public:
  static const char* const versionS;

  CommandTree() = default;
  explicit CommandTree(CommandData* dataA) : Command(dataA) {}
  explicit CommandTree(Command* otherA) : Command(otherA) {}

  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }
  // Takes ownership of childA.
  void addChild(Command* childA) override;

  // Runs the children in order; a failure leaves as one exception naming
  // this section and the failing child.
  void executeChilds();
};

}  // namespace kqcmd
