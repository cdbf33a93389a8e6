// The frame of the face module's processing commands: the attribute loop of
// init with its collected report, the value conversions, the handler around
// execute and the debug block. A command reads its attributes in
// readAttribute (most through their table: AttributeTable.h), appends its
// missing or invalid lines in checkAttributes and runs its body through
// guarded().
#pragma once

#include "Command/Command.h"

#include <functional>
#include <sstream>
#include <string>

namespace kqcmd {

class RelativeValue;

class ProcessingCommand : public Command {
public:
  ProcessingCommand(CommandData* dataA, const char* classNameA) : Command(dataA), classNameM(classNameA) {}

  void init(const char** attributesA) override;
  CommandType type() const override { return commandTypeContainer; }
  const char* className() const { return classNameM; }

protected:
  // Takes one attribute; false when the name is not the command's.
  [[nodiscard]] virtual bool readAttribute(const std::string& nameA, const char* valueA) = 0;
  // Appends the lines of missing or invalid attributes to errorM.
  virtual void checkAttributes() {}
  // The two lines before the collected text.
  virtual std::string initHeader() const;
  // The line of a name init does not take.
  virtual std::string unknownLine(const std::string& nameA) const;
  // Called after a report-free init.
  virtual void initialised() {}

  // The registry's conversions; problems go to errorM. A command that reads
  // its values literally overrides toBool, toInt and toDouble (toFloat
  // follows).
  virtual bool toBool(const char* valueA);
  virtual int toInt(const char* valueA);
  float toFloat(const char* valueA);
  virtual double toDouble(const char* valueA);
  RelativeValue toRelative(const char* valueA);
  // Needs the registry.
  std::string toPath(const char* valueA);

  // Runs bodyA; a failure is written to the error channel with the class
  // name and rethrown.
  float guarded(const std::function<float()>& bodyA);

  // A debug block: "\n" + class + ":\n", then one "\t" + label + ": " + value line each.
  class DebugBlock {
  public:
    explicit DebugBlock(const char* classNameA) { textM << "\n" << classNameA << ":\n"; }
    template <class T>
    DebugBlock& line(const char* labelA, const T& valueA) {
      textM << "\t" << labelA << ": " << valueA << "\n";
      return *this;
    }
    std::ostringstream& raw() { return textM; }
    // Writes the block to the debug channel and emits it.
    void emit();

  private:
    std::ostringstream textM;
  };

  const char* classNameM;
  // The report being collected; only meaningful during init.
  std::string errorM;
};

}  // namespace kqcmd
