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
class PerformTransformation : public TableCommand<PerformTransformation> {
public:
  static std::span<const Attribute<PerformTransformation>> attributes();
  static constexpr bool unknownNamesIgnoredC = true;
  explicit PerformTransformation(CommandData* dataA) : TableCommand(dataA, "PerformTransformation") {}
  float execute() override;

private:
  void readNormalizePerLevel(const char* valueA);
  void run();

  std::string imageIdM, featureImageIdM, transformIdM, graphIdM;
  bool normalizePerLevelM = false;
};

// Normalises each frequency level of a graph's features and/or of a feature
// image's jets to unit length (levels of norm 0.001 or less become 0).
// Reports failures on the error channel and returns 1.
class Normalize : public TableCommand<Normalize> {
public:
  static std::span<const Attribute<Normalize>> attributes();
  static constexpr bool unknownNamesIgnoredC = true;
  explicit Normalize(CommandData* dataA) : TableCommand(dataA, "Normalize") {}
  float execute() override;

  // One vector of levelsA levels of valuesA values each, in place.
  static void normalizePerLevel(float* vectorA, unsigned levelsA, unsigned valuesA);

private:
  void run();

  std::string featureImageIdM, graphIdM;
};

// Projects a graph's features in place through a subspace transform.
class PerformSubspaceTransformation : public TableCommand<PerformSubspaceTransformation> {
public:
  static std::span<const Attribute<PerformSubspaceTransformation>> attributes();
  static constexpr bool unknownNamesIgnoredC = true;
  explicit PerformSubspaceTransformation(CommandData* dataA)
      : TableCommand(dataA, "PerformSubspaceTransformation") {}
  float execute() override;

private:
  std::string subspaceTrafoIdM, graphIdM;
};

// Lets a projection-matrix selector transform a graph (by the eye distance
// of a point set when one is given) and registers the result.
class SelectPromatAndTransformGraph : public TableCommand<SelectPromatAndTransformGraph> {
public:
  static std::span<const Attribute<SelectPromatAndTransformGraph>> attributes();
  explicit SelectPromatAndTransformGraph(CommandData* dataA)
      : TableCommand(dataA, "SelectPromatAndTransformGraph") {}
  float execute() override;

protected:
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  void readDataType(const char* valueA);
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
