/*
 * Loads matrix sets and applies them to feature vectors. Each file read becomes set 0 and pushes
 * the earlier ones back, so reading order fixes the set numbers. adapt() first chooses a set, one
 * for the whole vector through select() or one per part through select2(), by the smallest
 * reconstruction error. getOnePart() then multiplies every part by its chosen matrix and joins the
 * results. Choices are counted in a statistic that several threads may share, guarded by one
 * mutex.
 */
#include "FaceHGM/HgmPyrAdaptation.h"

#include "HgmByteReader.h"
#include "rd/BError.h"
#include "rd/BStreams.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace RD {

namespace hgm {

std::vector<unsigned char> readWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throwText("Can't open file for reading: %s\n", name.c_str());
  std::vector<unsigned char> bytes;
  char chunk[1 << 16];
  // The last, short read sets the fail state but still delivers bytes; without the gcount() test
  // the tail of the file would be lost.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
  if (in.bad()) throwText("Can't read file: %s\n", name.c_str());
  return bytes;
}

}  // namespace hgm

namespace {

// Smallest stored form of one part: promat file 3 empty items (20 bytes),
// eigen file 3 empty items (16 bytes).
constexpr int64_t minPromatPartC = 20;
constexpr int64_t minEigenPartC = 16;

// Upper-case comparison of the bytes: the order names take on NTFS.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The cast is needed because toupper is undefined for negative char values.
    return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
  });
}

// The relations run one way: Frgc1 also shuts out Frgc2, while Frgc2 shuts out just itself. The
// comparison is case-sensitive, unlike the sorting of names.
bool rejected(const std::string& reject, const std::string& database) {
  if (reject.empty()) return false;
  if (reject == database) return true;
  if (reject == "Australia" && database == "Australia5k") return true;
  return (reject == "Frgc1" || reject == "MBGC") && database == "Frgc2";
}

}  // namespace

void HgmPyrAdaptation::read(const std::string& fileName) {
  const std::vector<unsigned char> bytes = hgm::readWholeFile(fileName);
  readPromatSets(bytes, fileName);
}

void HgmPyrAdaptation::readPromatSets(const std::vector<unsigned char>& bytes, const std::string& fileName) {
  hgm::ByteReader in(bytes.data(), bytes.size(), fileName);
  // The set is built in a copy and taken over only when the whole file read.
  HgmPyrAdaptation work = *this;
  const int32_t f = in.int32("format");
  const bool promatFile = f == 1;
  // A first number of 0 or 1 names the format and the part count follows. Any other value is
  // itself the part count of an eigen file, so 3 means three parts of scales, mean and
  // eigenvectors.
  const int32_t n = f == 0 || f == 1 ? in.int32("part count") : f;
  const int64_t minPart = promatFile ? minPromatPartC : minEigenPartC;
  const int stored = useJetSelector ? n - 1 : n;
  // Checked before any allocation: a forged count of 1000000 in a short file is refused here
  // instead of reserving a million parts. The 64-bit product cannot overflow.
  if (n < 0 || int64_t{std::max(stored, 0)} * minPart > int64_t(in.left()))
    throwText("Part count %d does not fit the %llu bytes left in %s\n", n, static_cast<unsigned long long>(in.left()),
              fileName.c_str());
  work.addEmptyMatrixSet(n);
  for (int i = 0; i < stored; ++i) {
    if (promatFile) {
      work.promats[0][size_t(i)] = in.matrix("promat");
      work.partSelectors[0][size_t(i)] = in.matrix("part selector");
      work.partMeans[0][size_t(i)] = in.vector("part mean");
    } else {
      // The three reads are separate statements because their order must follow the file, and C++
      // leaves the order of evaluating function arguments open.
      const BVector<float> scales = in.vector("scales");
      const BVector<float> mean = in.vector("mean");
      const BMatrix<float> e = in.matrix("eigenvectors");
      // An eigen file is turned into matrices with the cut-offs of this object, so the same file
      // can give different matrices. A promat file holds finished matrices and ignores the
      // cut-offs.
      work.storePromats(e, scales, mean, i, n);
    }
  }
  takeSets(work);
}

void HgmPyrAdaptation::readAll(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a folder that can't be opened gives an empty loop and the message below
  // instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (!entry.is_directory()) names.push_back(entry.path().filename().string());
  if (names.empty()) std::cerr << "no files matching pattern '" << folder << "/*'\n";
  // Directory order is unspecified; sorting makes the set numbers repeatable, with the last name
  // ending up as set 0.
  std::sort(names.begin(), names.end(), lessIgnoringCase);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const std::vector<std::string> pieces = splitString(path, '/', true);
    if (pieces.empty()) {
      std::cerr << "Wrong 1\n";
      continue;
    }
    const std::string& file = pieces.back();
    if (file == "names.txt") continue;
    // Left behind by an interrupted compute: never a set.
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".tmp") == 0) continue;
    const std::vector<std::string> parts = splitString(file, '.', true);
    if (parts.empty()) {
      std::cerr << "Wrong 2\n";
      continue;
    }
    if (rejected(selectorReject, parts.front())) {
      std::cerr << "Reject this selector : " << path << "\n";
      continue;
    }
    read(path);
  }
}

void HgmPyrAdaptation::count(int chosen, const BVector<float>& distances) {
  std::lock_guard<std::mutex> guard(statisticsLock.mutex);
  const int sets = setCount();
  // Another number of sets means the old counters belong to other set numbers, so counting starts
  // afresh.
  if (selectorStatistic.length() != sets) {
    selectorStatistic = BVector<int>(sets);
    selectorStatistic.fill(0);
  }
  selectorStatistic.at(chosen) += 1;
  selectorDistances = distances;
}

BVector<float> HgmPyrAdaptation::lastDistances() const {
  // A mutex can't be locked through a const object; the cast lets this reader take the same lock
  // as count().
  std::lock_guard<std::mutex> guard(const_cast<StatisticsLock&>(statisticsLock).mutex);
  return BVector<float>(selectorDistances.data(), selectorDistances.length());
}

// Measures for each set how much of the centred vector lies outside its basis. With fewer than two
// sets there is nothing to choose: the answer is 0 and nothing is counted.
int HgmPyrAdaptation::select(const BVector<float>& v) {
  const int sets = static_cast<int>(selectionBases.size());
  if (sets < 2) return 0;
  BVector<float> distances(sets);
  float best = 1000000.0f;
  int chosen = 0;
  const BVector<float> s = getSelectionVector(v);
  for (int i = 0; i < sets; ++i) {
    const BVector<float> t = s - selectionMeans[size_t(i)];
    const BVector<float> coefficients = t * selectionBases[size_t(i)];
    const BVector<float> reconstruction = selectionBases[size_t(i)] * coefficients + selectionMeans[size_t(i)];
    const BVector<float> d = s - reconstruction;
    const float distance = std::sqrt(d * d);
    // The strict comparison gives ties to the lower index. A distance that is NaN or not below the
    // starting value never wins, which leaves set 0.
    if (best > distance) {
      best = distance;
      chosen = i;
    }
    distances.at(i) = distance;
  }
  count(chosen, distances);
  return chosen;
}

BVector<int> HgmPyrAdaptation::select2(const BVector<float>& v) {
  const int parts = nStandardParts + (useRearranged ? nRearrangedParts : 0);
  BVector<int> choices(parts);
  choices.fill(0);
  const int sets = static_cast<int>(partSelectors.size());
  if (sets < 2) return choices;
  if (nStandardParts <= 0) throw "No standard parts in Adaptation::select2\n";
  BVector<float> distances(sets);
  std::vector<int> chosenPerPart(static_cast<size_t>(parts));
  for (int q = 0; q < parts; ++q) {
    // With 56 standard parts, q = 60 is rearranged part 4. The split holds while there are no more
    // rearranged than standard parts; beyond that mode becomes 2 and getPart() throws.
    const int mode = q / nStandardParts, number = q % nStandardParts;
    const BVector<float> part = getPart(v, number, mode);
    float best = 1000000.0f;
    int chosen = 0;
    for (int j = 0; j < sets; ++j) {
      if (q >= int(partSelectors[size_t(j)].size()) || q >= int(partMeans[size_t(j)].size()))
        throwText("No selector for part %d in set %d in Adaptation::select2\n", q, j);
      const BVector<float> x = part - partMeans[size_t(j)][size_t(q)];
      // The selector is already a full projector, so one product gives the reconstruction, where
      // select() needs two with its basis.
      const BVector<float> y = partSelectors[size_t(j)][size_t(q)] * x;
      if (x.length() == 0) throw "damn 1\n";
      if (y.length() == 0) throw "damn 2\n";
      const BVector<float> d = x - y;
      const float distance = std::sqrt(d * d);
      if (best > distance) {
        best = distance;
        chosen = j;
      }
      distances.at(j) = distance;
    }
    chosenPerPart[size_t(q)] = chosen;
    choices.at(q) = chosen;
  }
  // Counting waits until all parts are done, so an exception leaves the statistic alone. The
  // distances passed on are those of the last part.
  for (int chosen : chosenPerPart) count(chosen, distances);
  return choices;
}

// Returns percentages and starts a new count: 3 and 1 choices give a factor of 1 / (4 / 100) = 25,
// thus 75 and 25. Without choices every entry is 0, which avoids dividing by zero.
BVector<int> HgmPyrAdaptation::getSelectorStatistic() {
  std::lock_guard<std::mutex> guard(statisticsLock.mutex);
  const int n = selectorStatistic.length();
  BVector<float> percent(n);
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += static_cast<float>(selectorStatistic[i]);
  for (int i = 0; i < n; ++i)
    percent.at(i) = sum > 0.0f ? static_cast<float>(selectorStatistic[i]) * (1.0f / (sum / 100.0f)) : 0.0f;
  if (n > 0) selectorStatistic.fill(0);
  return toIntVector(percent);
}

BVector<float> HgmPyrAdaptation::getOnePart(const BVector<float>& v, const BVector<int>& choices, int count,
                                            int mode) const {
  BVector<float> result(v.length());
  result.fill(0.0f);
  int64_t position = 0;
  for (int p = 0; p < count; ++p) {
    BVector<float> x = getPart(v, p, mode);
    // Index among all parts, standard ones first, as used by choices, promats and partMeans alike.
    const int q = p + mode * nStandardParts;
    BVector<float> y = x;
    if (!promats.empty()) {
      if (q >= choices.length()) throwText("No set choice for part %d in Adaptation::getOnePart\n", q);
      const int s = choices[q];
      if (s < 0 || s >= setCount() || q >= int(promats[size_t(s)].size()) || q >= int(partMeans[size_t(s)].size()))
        throwText("No matrix for part %d in set %d in Adaptation::getOnePart\n", q, s);
      const BVector<float>& m = partMeans[size_t(s)][size_t(q)];
      // Types from 0 up subtract the part mean. Type 0 adds it back after the product, types 1 and
      // -1 remove the average of the result instead, and -1 skips the first subtraction.
      if (promatType >= 0) x = x - m;
      y = promats[size_t(s)][size_t(q)] * x;
      if (promatType == 0) y = y + m;
      if (promatType == 1 || promatType == -1) y += -(y.sum() / static_cast<float>(std::max(y.length(), 1)));
      const float length = std::sqrt(y * y);
      if (length > 0.0f) y.scale(1.0f / length);
    }
    if (position + y.length() > result.length())
      throwText("Parts beyond the %d values of the vector in Adaptation::getOnePart\n", v.length());
    std::copy(y.data(), y.data() + y.length(), result.data() + position);
    position += y.length();
  }
  return result;
}

// The rearranged parts follow the standard ones, and each half is as long as the input, so 5600
// values become 11200.
BVector<float> HgmPyrAdaptation::adapt(const BVector<float>& v) {
  if (promats.empty()) throw "No Selectors in Adaptation::adapt\n";
  BVector<int> choices;
  if (useJetSelector) {
    choices = select2(v);
  } else {
    choices = BVector<int>(nStandardParts + (useRearranged ? nRearrangedParts : 0));
    choices.fill(select(v));
  }
  const BVector<float> standard = getOnePart(v, choices, nStandardParts, 0);
  if (!useRearranged) return standard;
  return standard.append(getOnePart(v, choices, nRearrangedParts, 1));
}

}  // namespace RD
