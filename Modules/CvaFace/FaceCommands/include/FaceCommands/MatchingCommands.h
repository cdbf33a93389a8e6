// Elastic graph matching in scripts: the matching scope (matchUse), handing
// graphs to the registry's matcher and reading its result back (match), the
// similarity left in a match graph (graphSim), and the six moves that search
// the scope's graphs over its feature image.
#pragma once

#include "Command/Command.h"
#include "EGM/EGMatchRecords.h"
#include "FaceCommands/AttributeTable.h"

#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>
#include <vector>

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

// The frame of the moves: literal attribute values (no registry
// references), flags that must read "true" or "false" (else left as they
// are, with a line on the error channel), steps that must be above 0 (an
// init report otherwise), names outside the table taken without a report,
// and a handler that reports a failed search and returns 1.
class MoveCommand : public ProcessingCommand {
public:
  MoveCommand(CommandData* dataA, const char* classNameA) : ProcessingCommand(dataA, classNameA) {}
  float execute() override;
  bool ignoresUnknownAttributes() const override { return true; }

protected:
  int toInt(const char* valueA) override;
  double toDouble(const char* valueA) override;
  std::string initHeader() const override;
  virtual void move() = 0;
  // The text of the report before the exception's part.
  virtual std::string reportHead() const;
  virtual std::string caughtText(bool kqxcpA) const;

  void flag(const char* nameA, const char* valueA, bool& fieldA);
  void requirePositive(const char* nameA, double valueA);
};

// A move whose table rows are the fields of its matcher record; the readers
// are those of the fields the plain kinds do not read.
template <class C, class Record>
class RecordMove : public TableCommand<C, MoveCommand>, public Record {
public:
  RecordMove(CommandData* dataA, const char* classNameA) : TableCommand<C, MoveCommand>(dataA, classNameA) {}

protected:
  // ownA, then the rows of the translation search the four search moves
  // share (their distances' default is distanceDefaultA).
  static std::vector<Attribute<C>> withTranslation(std::initializer_list<Attribute<C>> ownA,
                                                   const char* distanceDefaultA);
  // The translation steps must be above 0.
  void requireTranslationSteps();
  void readSimilarity(const char* valueA);
  void readDispSimilarity(const char* valueA);
  void readWholeImage(const char* valueA);
  void readConnect(const char* valueA);
  void readCheck(const char* valueA);
};

class GlobalMove : public RecordMove<GlobalMove, kqegm::GlobalMoveParams> {
public:
  static std::span<const Attribute<GlobalMove>> attributes();
  explicit GlobalMove(CommandData* dataA) : RecordMove(dataA, "GlobalMove") {}

protected:
  void checkAttributes() override;
  void move() override;
  std::string reportHead() const override;
};

class LocalMove : public RecordMove<LocalMove, kqegm::LocalMoveParams> {
public:
  static std::span<const Attribute<LocalMove>> attributes();
  explicit LocalMove(CommandData* dataA) : RecordMove(dataA, "LocalMove") {}

protected:
  void checkAttributes() override;
  void move() override;
  std::string reportHead() const override;
};

class ScaleMove : public RecordMove<ScaleMove, kqegm::ScaleMoveParams> {
public:
  static std::span<const Attribute<ScaleMove>> attributes();
  explicit ScaleMove(CommandData* dataA) : RecordMove(dataA, "ScaleMove") {}

protected:
  void checkAttributes() override;
  void move() override;
  std::string reportHead() const override;
  std::string caughtText(bool kqxcpA) const override;
};

// An angle given by id is read from the registry when the move runs.
class RotationMove : public RecordMove<RotationMove, kqegm::RotationMoveParams> {
public:
  static std::span<const Attribute<RotationMove>> attributes();
  explicit RotationMove(CommandData* dataA) : RecordMove(dataA, "RotationMove") {}

protected:
  void checkAttributes() override;
  void move() override;
  std::string reportHead() const override;
  std::string caughtText(bool kqxcpA) const override;

private:
  std::string maxAngleXIdM, maxAngleYIdM, maxAngleZIdM, offsetAngleXIdM, offsetAngleYIdM, offsetAngleZIdM;
};

class DispLocalMove : public RecordMove<DispLocalMove, kqegm::DispLocalMoveParams> {
public:
  static std::span<const Attribute<DispLocalMove>> attributes();
  explicit DispLocalMove(CommandData* dataA) : RecordMove(dataA, "DispLocalMove") {}

protected:
  void move() override;
};

class DispScaleMove : public RecordMove<DispScaleMove, kqegm::DispScaleMoveParams> {
public:
  static std::span<const Attribute<DispScaleMove>> attributes();
  explicit DispScaleMove(CommandData* dataA) : RecordMove(dataA, "DispScaleMove") {}

protected:
  void move() override;

private:
  void readFocus(const char* valueA);
};

}  // namespace kqcmd
