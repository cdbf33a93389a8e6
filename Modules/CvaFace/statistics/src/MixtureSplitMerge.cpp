/*
 * Changes the number of components by splitting or merging them, guided by data. partitionData
 * assigns each row to a component at random by its posterior, and the chosen component or pair is
 * refitted on its own rows alone and put back with the weight it had. Cluster c belongs to
 * component c only until the mixture is edited, so each operation partitions afresh and picks its
 * indices before changing anything. mergeSimilarComponents needs no data and joins components with
 * nearly equal parameters.
 */
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "statistics/MixtureOfGaussians.h"
#include "Rows.h"

namespace {

unsigned splitMergeRowsOf(const Array<double>& data) { return data.numDimensions() == 2 ? data.dimension(0) : 0; }

// A k-component mixture fitted to the data with the library's defaults.
MixtureOfGaussians fitted(unsigned k, const Array<double>& data) {
  MixtureOfGaussians mixture(k, data.dimension(1));
  mixture.initializeFromData(data);
  mixture.fitByKMeans(data, 1e-6, 1000);
  // A fit stopped by maxIter is still the fit the split and merge steps compare.
  std::ignore = mixture.train(data, 1e-6, 1000, 1e-30, 1.0, 1.0);
  return mixture;
}

// The data, or the data with the outputs' columns appended.
Array<double> joined(const Array<double>& inputs, const Array<double>& outputs) {
  if (outputs.size() == 0) return inputs;
  Array<double> out;
  joinColumns(inputs, outputs, out);
  return Array<double>(out, true);
}

}  // namespace

// Labels are drawn rather than set to the most probable component, so repeated calls can give
// different clusters. A component may receive no rows; its cluster then has zero rows. Rows need
// at least codeSize() columns.
void MixtureOfGaussians::partitionData(const Array<double>& data, std::vector<Array<double>>& clusters) {
  const unsigned k = numComponents(), n = splitMergeRowsOf(data), dims = codeSize();
  clusters.resize(k);
  std::vector<unsigned> label(n), count(k, 0);
  for (unsigned i = n; i-- > 0;) ++count[label[i] = drawPosteriorComponent(rowOf(data, i))];
  for (unsigned c = k; c-- > 0;) clusters[c].resize(count[c], dims, false);
  // The counts have served to size the clusters and now restart as write positions. Labels 0, 1, 0
  // give sizes 2 and 1; as rows are visited from the last, cluster 0 receives row 2 and then row
  // 0.
  std::fill(count.begin(), count.end(), 0u);
  for (unsigned i = n; i-- > 0;) {
    const unsigned r = count[label[i]]++;
    const ArrayReference<double> source = rowOf(data, i);
    std::copy(source.begin(), source.begin() + dims, clusters[label[i]].begin() + std::size_t(r) * dims);
  }
}

void MixtureOfGaussians::splitComponent(unsigned a, const std::vector<Array<double>>& clusters) {
  // With fewer than three rows the component is left unsplit.
  if (splitMergeRowsOf(clusters[a]) < 3) return;
  MixtureOfGaussians two = fitted(2, clusters[a]);
  // The weight is read before removal, because later components then move down. The two parts
  // share it: 0.4 with fitted weights 0.25 and 0.75 becomes 0.1 and 0.3. Nothing is normalized, so
  // the other weights keep their values, and both parts end up last.
  const double w = weights[a];
  removeComponent(a, false);
  for (unsigned i = 0; i < 2; ++i) addComponent(w * two.weights[i], two.codes.subArray(i), two.variances.subArray(i), false);
}

void MixtureOfGaussians::mergeComponents(unsigned a, unsigned b, const std::vector<Array<double>>& clusters) {
  const unsigned na = splitMergeRowsOf(clusters[a]), nb = splitMergeRowsOf(clusters[b]), dims = codeSize();
  // Too few rows for a fit, so the component with fewer rows is dropped, b on a tie. Its weight
  // disappears with it, which is why this path normalizes.
  if (na + nb <= 2) {
    removeComponent(na < nb ? a : b, true);
    return;
  }
  Array<double> both(na + nb, dims);
  std::copy(clusters[a].begin(), clusters[a].end(), both.begin());
  std::copy(clusters[b].begin(), clusters[b].end(), both.begin() + std::size_t(na) * dims);
  MixtureOfGaussians one = fitted(1, both);
  // The merged component takes the combined weight, so the total is unchanged without normalizing.
  const double w = weights[a] + weights[b];
  removeComponents(a, b, false);
  addComponent(w, one.codes.subArray(0), one.variances.subArray(0), false);
}

// Compares element counts, which ranks by rows because the clusters from partitionData share one
// width. The lowest index wins a tie.
unsigned MixtureOfGaussians::extremeCluster(const std::vector<Array<double>>& clusters, bool largest) {
  unsigned best = 0;
  for (unsigned c = 1; c < clusters.size(); ++c)
    if (largest ? clusters[c].size() > clusters[best].size() : clusters[c].size() < clusters[best].size()) best = c;
  return best;
}

void MixtureOfGaussians::splitLargestComponent(const Array<double>& data) {
  std::vector<Array<double>> clusters;
  partitionData(data, clusters);
  splitComponent(extremeCluster(clusters, true), clusters);
}

void MixtureOfGaussians::splitRandomComponent(const Array<double>& data) {
  std::vector<Array<double>> clusters;
  partitionData(data, clusters);
  splitComponent(randomComponent(), clusters);
}

void MixtureOfGaussians::mergeSmallestComponent(const Array<double>& data) {
  std::vector<Array<double>> clusters;
  partitionData(data, clusters);
  const unsigned a = extremeCluster(clusters, false);
  // The smallest cluster is joined with the component that overlaps it most, whatever that one's
  // size.
  mergeComponents(a, nearestComponent(a), clusters);
}

void MixtureOfGaussians::mergeRandomComponent(const Array<double>& data) {
  std::vector<Array<double>> clusters;
  partitionData(data, clusters);
  const unsigned a = randomComponent();
  mergeComponents(a, nearestComponent(a), clusters);
}

void MixtureOfGaussians::splitLargestComponent(const Array<double>& inputs, const Array<double>& outputs) {
  splitLargestComponent(joined(inputs, outputs));
}
void MixtureOfGaussians::splitRandomComponent(const Array<double>& inputs, const Array<double>& outputs) {
  splitRandomComponent(joined(inputs, outputs));
}
void MixtureOfGaussians::mergeSmallestComponent(const Array<double>& inputs, const Array<double>& outputs) {
  mergeSmallestComponent(joined(inputs, outputs));
}
void MixtureOfGaussians::mergeRandomComponent(const Array<double>& inputs, const Array<double>& outputs) {
  mergeRandomComponent(joined(inputs, outputs));
}

// Merges components whose weights, centres and variances all differ by at most tol in relative
// terms, and returns how many disappeared. The survivor keeps its own centre and variances;
// nothing is averaged.
unsigned MixtureOfGaussians::mergeSimilarComponents(double tol, bool normalize) {
  const MixtureOfGaussians copy(*this);
  const unsigned k = numComponents(), dims = codeSize();
  std::vector<unsigned> count(k, 1);
  unsigned merged = 0;
  // Difference relative to the mean of the two values: 0.20 and 0.21 give 0.02 / 0.41 = 0.049. Two
  // zeros give NaN, which the differently written tests treat in opposite ways: zero weights never
  // match, while zero coordinates count as equal.
  auto relative = [](double a, double b) { return 2 * std::fabs((a - b) / (b + a)); };
  for (unsigned i = 1; i < k; ++i)
    for (unsigned j = i; j-- > 0;) {
      if (count[j] == 0 || !(tol >= relative(weights[i], weights[j]))) continue;
      bool differs = false;
      for (unsigned d = 0; d < dims && !differs; ++d)
        differs = tol < relative(codes(i, d), codes(j, d)) || tol < relative(variances(i, d), variances(j, d));
      if (differs) continue;
      // The later component absorbs the earlier one's count, so chains collapse: if 0 matches 1
      // and 1 matches 2, component 2 ends with a count of 3. Each merge clears one count, leaving
      // k - merged survivors.
      count[i] += count[j];
      count[j] = 0;
      ++merged;
      break;
    }
  resize(k - merged, dims, false);
  unsigned next = 0;
  for (unsigned j = 0; j < k; ++j) {
    if (count[j] == 0) continue;
    // The weight is the survivor's own times the number merged, which approximates the sum: three
    // components near 0.2 become about 0.6. Normalizing removes the small error in the total.
    weights[next] = copy.weights[j] * count[j];
    for (unsigned d = 0; d < dims; ++d) {
      codes(next, d) = copy.codes(j, d);
      variances(next, d) = copy.variances(j, d);
    }
    ++next;
  }
  if (normalize) normalizeWeights();
  return merged;
}
