// Features and projections of graphs in scripts: a transform run at a
// graph's nodes or over a whole image, per-level normalisation, subspace
// projection, projection-matrix selection and its normalisation statistics.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <string>

namespace kqcmd {

// Runs a registered transform at a graph's nodes (the graph becomes a float
// graph of the new features) and/or over an image into a feature image.
// Reports failures on the error channel and returns 1.
class PerformTransformation : public ProcessingCommand {
public:
  explicit PerformTransformation(CommandData* dataA) : ProcessingCommand(dataA, "PerformTransformation") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;

private:
  void run();

  std::string imageIdM, featureImageIdM, transformIdM, graphIdM;
  bool normalizePerLevelM = false;
};

// Normalises each frequency level of a graph's features and/or of a feature
// image's jets to unit length (levels of norm 0.001 or less become 0).
// Reports failures on the error channel and returns 1.
class Normalize : public ProcessingCommand {
public:
  explicit Normalize(CommandData* dataA) : ProcessingCommand(dataA, "Normalize") {}
  float execute() override;

  // One vector of levelsA levels of valuesA values each, in place.
  static void normalizePerLevel(float* vectorA, unsigned levelsA, unsigned valuesA);

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;

private:
  void run();

  std::string featureImageIdM, graphIdM;
};

// Projects a graph's features in place through a subspace transform.
class PerformSubspaceTransformation : public ProcessingCommand {
public:
  explicit PerformSubspaceTransformation(CommandData* dataA)
      : ProcessingCommand(dataA, "PerformSubspaceTransformation") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;

private:
  std::string subspaceTrafoIdM, graphIdM;
};

// Lets a projection-matrix selector transform a graph (by the eye distance
// of a point set when one is given) and registers the result.
class SelectPromatAndTransformGraph : public ProcessingCommand {
public:
  explicit SelectPromatAndTransformGraph(CommandData* dataA)
      : ProcessingCommand(dataA, "SelectPromatAndTransformGraph") {}
  float execute() override;

protected:
  bool readAttribute(const std::string& nameA, const char* valueA) override;
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  std::string promatSelectorIdM, srcGraphIdM, destGraphIdM, dataTypeTextM, facialFeaturePointsIdM;
  int dataTypeM = -1;
};

// Stores the similarity statistics of a graph against a normalisation's reference lists in the graph.
class PerformPromatNormalization : public TableCommand<PerformPromatNormalization> {
public:
  static std::span<const Attribute<PerformPromatNormalization>> attributes();
  explicit PerformPromatNormalization(CommandData* dataA) : TableCommand(dataA, "PerformPromatNormalization") {}
  float execute() override;

protected:
  std::string initHeader() const override;

private:
  std::string promatNormIdM, graphIdM;
};

}  // namespace kqcmd
