// Elastic graph matching in scripts: the matching scope (matchUse), handing
// graphs to the registry's matcher and reading its result back (match), the
// similarity left in a match graph (graphSim), and the six moves that search
// the scope's graphs over its feature image.
#pragma once

#include "Command/Command.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kqegm {
struct GlobalMoveParams;
struct LocalMoveParams;
struct ScaleMoveParams;
struct RotationMoveParams;
struct DispLocalMoveParams;
struct DispScaleMoveParams;
}  // namespace kqegm

namespace kqcmd {

// Binds a feature image, a margin ROI and the maximal sub-dimension to the
// matcher, runs its children and clears the matcher's graphs. Reports
// failures on the error channel and returns 1.
class MatchUse : public CommandTree {
public:
  explicit MatchUse(CommandData* dataA) : CommandTree(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  std::string featureImageIdM, marginRoiIdM;
  int maxSubDimensionM = 1;
};

// Hands a graph (with an optional constraint) to the matcher, or copies the
// best matched graph, or its features at the matched positions, into a
// registered graph. Reports failures on the error channel and returns 1.
class MatchCmd : public Command {
public:
  enum Behaviour : int { setGraphC = 0, copyBestGraphToC = 1, putFeaturesToGraphC = 2, noneC = 3 };

  explicit MatchCmd(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  void setGraph();
  void copyBestGraphTo();
  void putFeaturesToGraph();

  Behaviour behaviourM = noneC;
  std::string graphIdM, constraintIdM;
  bool resetDisplayGraphM = false, resetGraphScaleM = false, resetGraphRotationM = false;
  bool resetGraphFeatureM = false, centerNodePositionM = false, resetCurrentPositionM = false;
};

// Logs and returns the similarity that matching left in a match graph; 0 on failure.
class GraphSim : public Command {
public:
  explicit GraphSim(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  std::string commentM, graphIdM, imageIdM;
};

// The frame of the moves: literal attribute values, flags that must read
// "true" or "false", steps that must be above 0 (an init report otherwise),
// and a handler that reports a failed search and returns 1.
class MoveCommand : public Command {
public:
  MoveCommand(CommandData* dataA, const char* classNameA) : Command(dataA), classNameM(classNameA) {}
  void init(const char** attributesA) override;
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

protected:
  [[nodiscard]] virtual bool readAttribute(const std::string& nameA, const char* valueA) = 0;
  // The names and values of the steps that must be above 0.
  virtual void checkSteps() = 0;
  virtual void move() = 0;
  // The text of the report before the exception's part.
  virtual std::string reportHead() const;
  virtual std::string caughtText(bool kqxcpA) const;

  void flag(const char* nameA, const char* valueA, bool& fieldA);
  void requirePositive(const char* nameA, double valueA);

  const char* classNameM;
  std::string stepErrorsM;
};

class GlobalMove : public MoveCommand {
public:
  explicit GlobalMove(CommandData* dataA);
  ~GlobalMove() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkSteps() override;
  void move() override;
  std::string reportHead() const override;

private:
  std::unique_ptr<kqegm::GlobalMoveParams> paramsM;
};

class LocalMove : public MoveCommand {
public:
  explicit LocalMove(CommandData* dataA);
  ~LocalMove() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkSteps() override;
  void move() override;
  std::string reportHead() const override;

private:
  std::unique_ptr<kqegm::LocalMoveParams> paramsM;
};

class ScaleMove : public MoveCommand {
public:
  explicit ScaleMove(CommandData* dataA);
  ~ScaleMove() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkSteps() override;
  void move() override;
  std::string reportHead() const override;
  std::string caughtText(bool kqxcpA) const override;

private:
  std::unique_ptr<kqegm::ScaleMoveParams> paramsM;
};

class RotationMove : public MoveCommand {
public:
  explicit RotationMove(CommandData* dataA);
  ~RotationMove() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkSteps() override;
  void move() override;
  std::string reportHead() const override;
  std::string caughtText(bool kqxcpA) const override;

private:
  std::unique_ptr<kqegm::RotationMoveParams> paramsM;
  std::string maxAngleIdsM[3], offsetAngleIdsM[3];
};

class DispLocalMove : public MoveCommand {
public:
  explicit DispLocalMove(CommandData* dataA);
  ~DispLocalMove() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkSteps() override {}
  void move() override;

private:
  std::unique_ptr<kqegm::DispLocalMoveParams> paramsM;
};

class DispScaleMove : public MoveCommand {
public:
  explicit DispScaleMove(CommandData* dataA);
  ~DispScaleMove() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkSteps() override {}
  void move() override;

private:
  std::unique_ptr<kqegm::DispScaleMoveParams> paramsM;
};

}  // namespace kqcmd
