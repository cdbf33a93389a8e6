// Conditional execution in scripts: "if" runs its children when a test
// holds, "choose" runs the first "when" child whose test holds, else its
// "otherwise" child. Operands are attribute texts, resolved and converted to
// 32-bit floats at every run, so they read the registry as it is then.
#pragma once

#include "Command/Command.h"

#include <string>

namespace kqcmd {

// Test modes: 0 >, 1 >=, 2 <, 3 <=, 4 ==, 5 !=, 6 between (strict), 7 none.
class If : public CommandTree {
public:
  explicit If(CommandData* dataA);
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return CommandType(typeM); }

  // Runs the children from firstA on.
  virtual void executeChildsFrom(unsigned firstA);
  // The one-operand test of the keyword values on x.
  virtual bool testValue(float xA);
  virtual bool testOperands(float leftA, float rightA);

protected:
  virtual void initOperators();
  virtual void setOperator(std::string operatorA, std::string& errorA);

private:
  int typeM = commandTypeIf;
  float equalM = 0.0f;
  float greaterM = 0.0f;
  float smallerM = 0.0f;
  std::string equalTextM;
  std::string leftM;
  std::string rightM;
  bool conditionM = false;
  std::string greaterTextM;
  std::string smallerTextM;
  int modeM = 7;
};

class When : public CommandTree {
public:
  explicit When(CommandData* dataA);
  void init(const char** attributesA) override;
  // 1 when the test held (and the children ran), 0 otherwise.
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

  virtual bool testOperands(float leftA, float rightA, int modeA);

protected:
  virtual void initOperators();
  virtual void setOperator(std::string operatorA, std::string& errorA);

private:
  std::string leftM;
  std::string rightM;
  int modeM = 6;
};

class Choose : public CommandTree {
public:
  explicit Choose(CommandData* dataA) : CommandTree(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }
};

class Otherwise : public CommandTree {
public:
  explicit Otherwise(CommandData* dataA) : CommandTree(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }
};

}  // namespace kqcmd
