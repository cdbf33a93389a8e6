// The pose value of a face graph: the rank-weighted mean of the pose values
// of the example graphs that a recognizer finds most similar (at most 20,
// the best weighing most). Examples come from a file list of "graph file,
// pose value" lines. Graphs must be float graphs (minimal or full).
// Errors are kqxcp::Exception. Not safe for concurrent use (the recognizer's
// result list is shared).
//
// Use: PoseClassifier classifier(iniFile, fileList, graphDirectory);
//      float pose = classifier.classify(faceGraph);
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kqegm {

class MinimalGraph;
class NormalizeGraph;
class Recognizer;

class PoseClassifier {
public:
  // The recognizer's keys under the block prefix "Recognizer" of iniFileA.
  PoseClassifier(const std::string& iniFileA, const std::string& fileListA, const std::string& graphDirectoryA);
  ~PoseClassifier();
  PoseClassifier(const PoseClassifier&) = delete;
  PoseClassifier& operator=(const PoseClassifier&) = delete;

  // Lines with exactly two comma-separated fields; others are skipped.
  static void loadFileList(const std::string& fileListA, std::vector<std::string>& namesA,
                           std::vector<float>& valuesA);
  // kqxcp::Exception for a graph that is not a float graph or an empty
  // example gallery.
  float classify(const MinimalGraph& graphA) const;

  const Recognizer& recognizer() const { return *recognizerM; }
  const std::vector<float>& poseValues() const { return poseValuesM; }

private:
  std::unique_ptr<Recognizer> recognizerM;
  std::vector<float> poseValuesM;
  std::unique_ptr<NormalizeGraph> normalizerM;
};

}  // namespace kqegm
