// Loads a face command script (plain XML, or the same file enciphered with
// the script key), builds its command tree and runs its named top-level
// sections. All parsers of one engine id share one registry, made with the
// first and deleted with the last of them.
//
// Construction, destruction, getData and parseXmlFile hold one process-wide
// re-entrant lock, so parses run one at a time. Running sections takes no
// lock: sections of parsers that share a registry must not run at once.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace kqcmd {

class Command;
class CommandData;
struct commandStruct;

class CommandParser {
public:
  static const char* const versionS;

  explicit CommandParser(std::uint64_t engineIdA);
  ~CommandParser();
  CommandParser(const CommandParser&) = delete;
  CommandParser& operator=(const CommandParser&) = delete;

  // Throws when the engine has no registry.
  CommandData* getData() const;
  // Reads, deciphers when needed and parses one script. Every failure leaves
  // as one kqxcp::Exception ("kqxcp caught: " + cause); a failed parse
  // leaves no tree and no sections behind.
  void parseXmlFile(const std::string& pathA);
  const std::string& getXmlFile() const { return scriptM; }
  // Runs a section; false (or, with mustExistA, an exception) when the
  // script has none of that name.
  bool executeTag(const std::string& nameA, bool mustExistA);
  void startUpEngine() { executeTag("startEngine", false); }
  void executeObjectGrabber() { executeTag("objectGrabber", false); }
  void executeMain() { executeTag("main", false); }
  void shutDownEngine() { executeTag("shutdownEngine", false); }

  // Writes the enciphered form of a plain script beside it, the extension
  // replaced by ".dat". Writes nothing and throws when the input does not
  // open or its file name has no ".".
  static void encrypt(const std::string& pathA);
  // True when the stream's first three bytes are "<?x" (position kept).
  static bool isAscii(std::istream& inA);
  // The tag table: a new command for the tag, owned by the caller.
  static Command* createCommand(const char* tagA, CommandData* dataA);

  // The parse state, for commands that run sections by name.
  commandStruct* state() const { return stateM.get(); }
  // Whether a script has switched the debug commands off (for the process).
  static bool debugCommandsDeactivated();

private:
  std::uint64_t engineIdM;
  bool countedM = false;
  std::string scriptM;
  std::unique_ptr<commandStruct> stateM;
};

}  // namespace kqcmd
