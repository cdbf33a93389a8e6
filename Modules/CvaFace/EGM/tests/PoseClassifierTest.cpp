/*
 * Drives the pose classifier with galleries whose ranking is known beforehand. PoseFiles writes
 * the settings, the example graphs and the list that ties each graph to a pose value into a
 * temporary folder, and the classifier's constructor loads them. Example i lies at an angle of
 * 0.05 i from the probe, so the order in the list is also the order of rank. A score can therefore
 * be worked out by hand as a mean of pose values weighted by rank.
 */
#include "EGM/ByteMinimalGraph.h"
#include "EGM/PoseClassifier.h"
#include "EGM/Recognizer.h"
#include "SubspaceTestSupport.h"

#include <cmath>

using namespace kqegm;
using graphtest::errorText;

namespace {

// Examples of one node with one level of three orientations at angle t
// from the probe direction (1, 0, 0): the smaller the angle, the more
// similar.
struct PoseFiles {
  graphtest::TempFolder folder;

  std::string path(const std::string& nameA) const { return (folder.path / nameA).string(); }

  void graphFile(const std::string& nameA, float angleA) const {
    std::vector<float> v = {std::cos(angleA), std::sin(angleA), 0};
    std::ofstream out(path(nameA), std::ios::binary);
    subspacetest::floatGraph(1, 1, 3, v)->write(out);
  }
  std::string ini(int bestMatchesA) const {
    graphtest::writeFile(path("pose.ini"),
                         "[Recognizer/SubspaceTrafo]\nuse_subspace_projection=0\nnumber_of_nodes=1\n"
                         "number_of_frequencies=1\nnumber_of_orientations=3\nprojection_matrices=none\n"
                         "[Recognizer/RankingParameter]\nnumberOfBestMatches=" + std::to_string(bestMatchesA) +
                             "\n[Recognizer/SimilarityFunction]\nuse_score_mapping=1\n");
    return path("pose.ini");
  }
  // Example i at angle 0.05 i with pose value valuesA[i].
  std::string list(const std::vector<float>& valuesA, const std::string& extraA = "") const {
    // The extra lines come first, so one that was wrongly counted would shift the ids of the real
    // examples behind it.
    std::string text = extraA;
    for (std::size_t i = 0; i < valuesA.size(); ++i) {
      graphFile("g" + std::to_string(i) + ".kg", 0.05f * float(i));
      text += "g" + std::to_string(i) + ".kg, " + std::to_string(valuesA[i]) + "\n";
    }
    graphtest::writeFile(path("list.txt"), text);
    return path("list.txt");
  }
};

// The length of 2 does not change the ranking: cos(0.05 i) keeps falling up to the last example
// used, number 24 at 1.2 radians.
std::unique_ptr<FloatMinimalGraph> probe() { return subspacetest::floatGraph(1, 1, 3, {2, 0, 0}); }

}  // namespace

TEST(PoseClassifierTest, FileListAndGallery) {
  PoseFiles files;
  const std::string list = files.list({0, -30, 30}, "\nonly-one-field\na,b,c\n");
  PoseClassifier classifier(files.ini(-1), list, files.folder.path.string());
  EXPECT_EQ(classifier.poseValues(), (std::vector<float>{0, -30, 30}));
  ASSERT_EQ(classifier.recognizer().gallerySize(), 3u);
  // Ids follow the accepted examples and not the lines of the list: the blank line and the lines
  // with one or three fields take up no number.
  for (KQuint64 i = 0; i < 3; ++i) {
    EXPECT_EQ(classifier.recognizer().galleryGraph(i)->imageId(), i);
    EXPECT_EQ(classifier.recognizer().galleryGraph(i)->personId(), i);
  }
  std::vector<std::string> names;
  std::vector<float> values;
  EXPECT_EQ(errorText([&] { PoseClassifier::loadFileList(files.path("none.txt"), names, values); }),
            "PoseClassifier::loadFileList( ... ): Cannot open file '" + files.path("none.txt") + "'!");
}

TEST(PoseClassifierTest, RankWeightedScores) {
  struct Case {
    std::vector<float> values;
    int bestMatches;
    float expected;
  };
  std::vector<float> ranks(25);
  for (std::size_t i = 0; i < ranks.size(); ++i) ranks[i] = float(i);
  float capped = 0;
  for (int i = 0; i < 20; ++i) capped += float(i) * float(20 - i);
  // The best of n matches has weight n and the last has weight 1: 10, 20, 30 give (10 * 3 + 20 * 2
  // + 30 * 1) / 6 = 16.67. With 25 examples the weights run from 20 down to 1 and add up to 210.
  const std::vector<Case> cases = {
      {{10, 20, 30}, -1, 16.666667f},
      {ranks, -1, capped / 210.0f},                                    // only the best 20 count
      {ranks, 5, (0 * 5 + 1 * 4 + 2 * 3 + 3 * 2 + 4 * 1) / 15.0f},  // the recognizer's limit first
  };
  for (const Case& c : cases) {
    PoseFiles files;
    PoseClassifier classifier(files.ini(c.bestMatches), files.list(c.values), files.folder.path.string());
    EXPECT_FLOAT_EQ(classifier.classify(*probe()), c.expected);
  }
}

TEST(PoseClassifierTest, RefusedInputs) {
  PoseFiles files;
  // An empty list is accepted on construction; it is refused once a probe has to be classified.
  PoseClassifier empty(files.ini(-1), files.list({}), files.folder.path.string());
  EXPECT_EQ(errorText([&] { empty.classify(*probe()); }), "PoseClassifier::classify(): no example graphs loaded");
  PoseClassifier classifier(files.ini(-1), files.list({1, 2}), files.folder.path.string());
  std::vector<float> v = {1, 0, 0};
  ByteMinimalGraph bytes(notTransformedC, 1, 1, 3, absC, 1, 0, 1, 2, v.data());
  EXPECT_EQ(errorText([&] { classifier.classify(bytes); }), "PoseClassifier: graph of type 2 is not a float graph");
  std::ofstream out(files.path("b.kg"), std::ios::binary);
  bytes.write(out);
  // Closing writes out the buffered bytes, so the file is complete before the classifier below
  // opens it.
  out.close();
  graphtest::writeFile(files.path("blist.txt"), "b.kg,5\n");
  EXPECT_EQ(errorText([&] { PoseClassifier(files.ini(-1), files.path("blist.txt"), files.folder.path.string()); }),
            "PoseClassifier: graph of type 2 is not a float graph");
}
