/*
 * Labels the connected components of a mask, measures them and turns the result into a score. The
 * labeller gathers the runs of each row in one shared buffer, joins touching runs of neighbouring
 * rows through an equivalence table, then paints final labels from 1 up, with 0 as background. The
 * component table is indexed by those labels: it is initialised, then measured, then searched for
 * its largest entries through selection flags. maskComponentScore runs this chain and adds the
 * masked statistics.
 */
#include "imaging-toolkit/ConnectedComponents.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "PixelScan.h"
#include "RunLabelling.h"

namespace Nuvx {

// ---------------------------------------------------------------- run labelling

namespace run_labelling {
namespace {

// Root of a provisional label; every entry points to itself or to a lower label.
std::int32_t findRoot(std::int32_t* equivalenceA, std::int32_t labelA) {
  while (equivalenceA[labelA] != labelA) {
    // Path halving: each step points an entry at its grandparent, so later searches are shorter.
    // Chains only run downwards, so the loop ends.
    equivalenceA[labelA] = equivalenceA[equivalenceA[labelA]];
    labelA = equivalenceA[labelA];
  }
  return labelA;
}

// Joins two chains; the higher root points to the lower, so each
// component's root stays its lowest provisional label.
void joinRoots(std::int32_t* equivalenceA, std::int32_t aA, std::int32_t bA) {
  const std::int32_t ra = findRoot(equivalenceA, aA), rb = findRoot(equivalenceA, bA);
  if (ra < rb)
    equivalenceA[rb] = ra;
  else if (rb < ra)
    equivalenceA[ra] = rb;
}

}  // namespace

// Needs each row's runs from left to right, half-open as [start, end), with a negative label while
// unlabelled. Reach 0 joins runs that share a column, reach 1 also diagonal neighbours: [2, 5)
// above and [5, 8) below meet only with reach 1. Returns the number of components.
std::int32_t labelRuns(ScanRow* rowsA, int rowCountA, std::int32_t* equivalenceA, int reachA) {
  std::int32_t labels = 0;
  for (int y = 0; y < rowCountA; ++y) {
    const ScanRow& row = rowsA[y];
    const ScanRow* above = y > 0 ? &rowsA[y - 1] : nullptr;
    // k never moves back: a run above that ends before this run also ends before the later ones.
    // It stays on a run that still touches, since that run may touch the next one too.
    int k = 0;
    for (int r = 0; r < row.count; ++r) {
      ScanRun& run = row.first[r];
      if (above != nullptr) {
        while (k < above->count && above->first[k].end + reachA <= run.start) ++k;
        for (int j = k; j < above->count && above->first[j].start < run.end + reachA; ++j) {
          if (run.label < 0)
            run.label = above->first[j].label;
          else
            joinRoots(equivalenceA, run.label, above->first[j].label);
        }
      }
      if (run.label < 0) {
        run.label = labels;
        equivalenceA[labels] = labels;
        ++labels;
      }
    }
  }

  // Final indices in the order of each component's lowest provisional label.
  std::int32_t finals = 0;
  // Parents have lower indices, so they already hold final numbers when a child reads them: {0, 0,
  // 2, 2} becomes {0, 0, 1, 1} and finals is 2.
  for (std::int32_t i = 0; i < labels; ++i)
    equivalenceA[i] = equivalenceA[i] == i ? finals++ : equivalenceA[equivalenceA[i]];
  for (int y = 0; y < rowCountA; ++y)
    for (int r = 0; r < rowsA[y].count; ++r) rowsA[y].first[r].label = equivalenceA[rowsA[y].first[r].label];
  return finals;
}

}  // namespace run_labelling

// ---------------------------------------------------------------- labeller

template <class L, class M, int Connectivity>
void ConnectCompScanRuns<L, M, Connectivity>::prepare() {
  const int w = mask->width(), h = mask->height();
  if (h != heightM) {
    delete[] rowsM;
    rowsM = new ScanRow[std::size_t(h)];
    heightM = h;
  }
  // One entry per pixel is an upper bound for runs and labels. Only the area counts, so going from
  // 4 x 6 to 6 x 4 keeps the buffers.
  if (w * h != capacityM) {
    delete[] runsM;
    delete[] equivalenceM;
    // Cleared before allocating, so that if new throws, the deleted buffers are not freed a second
    // time.
    runsM = nullptr;
    equivalenceM = nullptr;
    capacityM = 0;
    runsM = new ScanRun[std::size_t(w) * std::size_t(h)];
    equivalenceM = new std::int32_t[std::size_t(w) * std::size_t(h)];
    capacityM = w * h;
  }
  widthM = w;
  labelImage->resize(widthM, heightM);
}

template <class L, class M, int Connectivity>
void ConnectCompScanRuns<L, M, Connectivity>::release() {
  delete[] runsM;
  delete[] rowsM;
  delete[] equivalenceM;
  runsM = nullptr;
  rowsM = nullptr;
  equivalenceM = nullptr;
  widthM = heightM = capacityM = 0;
}

// Returns the number of labels including the background, so 1 means no component was found; -1
// means an image is not set or the labels do not fit L.
template <class L, class M, int Connectivity>
int ConnectCompScanRuns<L, M, Connectivity>::label(M backgroundA) {
  if (labelImage == nullptr || mask == nullptr) return -1;
  prepare();
  background = backgroundA;
  const int x0 = std::max(mask->roiX0(), 0), y0 = std::max(mask->roiY0(), 0);
  const int x1 = std::min(mask->roiX1(), widthM - 1), y1 = std::min(mask->roiY1(), heightM - 1);
  if (labelImage->data() != nullptr) std::fill(labelImage->data(), labelImage->end(), L(0));
  labelImage->scanAll();
  std::fill(equivalenceM, equivalenceM + capacityM, 0);
  for (int y = 0; y < heightM; ++y) rowsM[y] = ScanRow{0, runsM};
  if (x1 < x0 || y1 < y0) return 1;

  ScanRun* next = runsM;
  for (int y = y0; y <= y1; ++y)
    next = run_labelling::collectRuns(mask->pixelAddress(0, y), x0, x1, background, rowsM[y], next);
  // Starts at y0, so the first ROI row is treated as having no row above.
  const std::int32_t finals =
      run_labelling::labelRuns(rowsM + y0, y1 - y0 + 1, equivalenceM, Connectivity == 8 ? 1 : 0);
  // The highest label written is finals itself, so short allows 32767 components. On failure the
  // label image stays zeroed.
  if (finals > std::int32_t(std::numeric_limits<L>::max())) return -1;

  for (int y = y0; y <= y1; ++y) {
    L* out = labelImage->pixelAddress(0, y);
    const ScanRow& row = rowsM[y];
    for (int r = 0; r < row.count; ++r) {
      const ScanRun& run = row.first[r];
      std::fill(out + run.start, out + run.end, L(run.label + 1));
    }
  }
  return finals + 1;
}

template class ConnectCompScanRuns<short, uchar, 4>;
template class ConnectCompScanRuns<short, uchar, 8>;
template class ConnectCompScanRuns<ushort, uchar, 4>;
template class ConnectCompScanRuns<ushort, ushort, 8>;

// ---------------------------------------------------------------- component table

void CCTable<CComp>::init(int countA) {
  const int n = std::max(countA, 0);
  for (float& s : statistics) s = 0.0f;
  components.resize(n);
  valid.resize(n);
  selected.resize(n);
  for (int i = 0; i < n; ++i) {
    *components.at(i) = CComp{};
    components.at(i)->id = i;
    *valid.at(i) = 1;
  }
}

void CCTable<CComp>::clearSelection() {
  selected.assign(components.count(), 0);
}

// Ignores entry 0, the background, and entries already selected. On equal areas the lowest index
// wins; if nothing qualifies, bestArea stays -1 and bestIndex keeps its old value.
void CCTable<CComp>::selectLargest() {
  bestArea = -1.0f;
  for (int i = 1; i < components.count(); ++i) {
    const bool chosen = i < selected.count() && *selected.at(i) > 0;
    if (!chosen && components.at(i)->area > bestArea) {
      bestArea = components.at(i)->area;
      bestIndex = i;
    }
  }
}

// Starts each box inside out, so that its first pixel sets all sides: with columns 10 to 50, xMin
// starts at 50 and xMax at 10, and a pixel at 20 makes both 20.
void CCTable<CComp>::initBoxes(float rightA, float leftA, float bottomA, float topA) {
  for (int i = 0; i < components.count(); ++i) {
    CComp& c = *components.at(i);
    c.xMin = rightA;
    c.xMax = leftA;
    c.yMin = bottomA;
    c.yMax = topA;
  }
}

void CCTable<CComp>::finishShapes() {
  for (int k = 1; k < components.count(); ++k) {
    CComp& c = *components.at(k);
    // Bounds are inclusive, hence the + 1. Columns 3 to 12 and rows 5 to 8 give 10 x 4; 30 pixels
    // then fill 0.75 of the box, and the aspect ratio, shorter side over longer, is 0.4.
    const float bw = c.xMax - c.xMin + 1.0f, bh = c.yMax - c.yMin + 1.0f;
    c.fillRatio = c.area / (bw * bh);
    c.aspectRatio = bw > bh && bw > 0.0f ? bh / bw : bh > 0.0f ? bw / bh : 0.0f;
  }
}

namespace {

// Adds to the areas and sums already in the table, so each measurement needs a fresh init; only
// the boxes are reset here. Images of different size leave the table unchanged.
template <class V>
void measureComponents(CCTable<CComp>& tableA, const ImageT<short>& labelsA, const ImageT<V>& valuesA) {
  if (labelsA.data() == nullptr || valuesA.data() == nullptr || labelsA.count() != valuesA.count() ||
      labelsA.width() != valuesA.width())
    return;
  const int n = tableA.components.count();
  auto take = [&](short labelA, int xA, int yA, V valueA) {
    if (labelA < 0 || labelA >= n) return;
    CComp& c = *tableA.components.at(labelA);
    c.area += 1.0f;
    c.valueSum += float(valueA);
    const float x = float(xA), y = float(yA);
    if (x < c.xMin) c.xMin = x;
    if (y < c.yMin) c.yMin = y;
    if (x > c.xMax) c.xMax = x;
    if (y > c.yMax) c.yMax = y;
  };
  if (labelsA.roiInForce()) {
    tableA.initBoxes(float(labelsA.roiX1()), float(labelsA.roiX0()), float(labelsA.roiY1()), float(labelsA.roiY0()));
    // Values from their own ROI origin, stepping like the labels.
    const std::int64_t shift = std::int64_t(valuesA.roiY0() - labelsA.roiY0()) * valuesA.width() +
                               (valuesA.roiX0() - labelsA.roiX0());
    scan_detail::forEachWorkingRow(labelsA, [&](short* rowA, int lengthA, int x0A, int yA) {
      // With width 100, labels from (10, 20) and values from (13, 22), shift is 203: the label at
      // index 2010 reads value 2213. The range test is needed because the shifted rows may leave
      // the value image.
      const std::int64_t base = std::int64_t(yA) * labelsA.width() + x0A + shift;
      for (int i = 0; i < lengthA; ++i)
        if (base + i >= 0 && base + i < valuesA.count()) take(rowA[i], x0A + i, yA, valuesA.data()[base + i]);
    });
  } else {
    tableA.initBoxes(float(labelsA.width()), 0.0f, float(labelsA.height()), 0.0f);
    for (int i = 0; i < labelsA.count(); ++i)
      take(labelsA.data()[i], i % labelsA.width(), i / labelsA.width(), valuesA.data()[i]);
  }
  tableA.finishShapes();
}

}  // namespace

void CCTable<CComp>::measure(const ImageT<short>& labelsA, const ImageT<float>& valuesA) {
  measureComponents(*this, labelsA, valuesA);
}

void CCTable<CComp>::measure(const ImageT<short>& labelsA, const ImageT<uchar>& valuesA) {
  measureComponents(*this, labelsA, valuesA);
}

// ---------------------------------------------------------------- masked statistics

template <class T>
float ImageT<T>::maskedMeanStdDev(const ImageT<uchar>& maskA, float& meanA, float& countA) const
  requires std::same_as<T, float>
{
  meanA = 0.0f;
  const bool sameSize = widthM == maskA.width() && heightM == maskA.height();
  // The mask may match the image or just its ROI; otherwise -1 is returned and countA is not set.
  if (!sameSize && !(roiWidth() == maskA.width() && roiHeight() == maskA.height())) return -1.0f;
  float sum = 0.0f, sumSq = 0.0f;
  int counted = 0;
  auto take = [&](float valueA, uchar markA) {
    if (markA == 0) return;
    sum += valueA;
    sumSq += valueA * valueA;
    ++counted;
  };
  if (roiInForce()) {
    scan_detail::forEachWorkingRow(*this, [&](const T* rowA, int lengthA, int x0A, int yA) {
      const uchar* mask = sameSize ? maskA.pixelAddress(x0A, yA) : maskA.pixelAddress(x0A - roiX0M, yA - roiY0M);
      for (int i = 0; i < lengthA; ++i) take(rowA[i], mask[i]);
    });
  } else {
    for (int i = 0; i < countM; ++i) take(dataM[i], maskA.data()[i]);
  }
  countA = float(counted);
  if (counted == 0) return 0.0f;
  meanA = sum / countA;
  // Mean of squares minus squared mean: values 1 and 3 give 5 - 4 = 1. Rounding can push it below
  // zero, where the root would be NaN, so that case returns 0.
  const float var = sumSq / countA - meanA * meanA;
  return var > 0.0f ? std::sqrt(var) : 0.0f;
}

template <class T>
float ImageT<T>::maskedMean(const ImageT<uchar>& maskA) const
  requires std::same_as<T, float>
{
  float sum = 0.0f;
  int counted = 0;
  auto take = [&](float valueA, std::int64_t maskIndexA) {
    if (maskIndexA < 0 || maskIndexA >= maskA.count() || maskA.data()[maskIndexA] == 0) return;
    sum += valueA;
    ++counted;
  };
  if (roiInForce()) {
    const bool fromFirst = maskA.width() == roiWidth();
    scan_detail::forEachWorkingRow(*this, [&](const T* rowA, int lengthA, int x0A, int yA) {
      const std::int64_t base = fromFirst ? std::int64_t(yA - roiY0M) * maskA.width() + (x0A - roiX0M)
                                          : std::int64_t(yA) * widthM + x0A;
      for (int i = 0; i < lengthA; ++i) take(rowA[i], base + i);
    });
  } else {
    for (int i = 0; i < countM; ++i) take(dataM[i], i);
  }
  return counted == 0 ? 0.0f : sum / float(counted);
}

template float ImageT<float>::maskedMeanStdDev(const ImageT<uchar>&, float&, float&) const;
template float ImageT<float>::maskedMean(const ImageT<uchar>&) const;

// ---------------------------------------------------------------- mask score

float maskComponentScore(const ImageT<float>& aA, const ImageT<float>& orientationA, const ImageT<float>& gA,
                         const ImageT<float>& bA, ImageT<uchar>& maskA, ImageT<float>& scoreA) {
  const int n = maskA.count();
  if (aA.count() != n || orientationA.count() != n || gA.count() != n || bA.count() != n) return 0.0f;
  scoreA.matchSize(maskA);
  if (scoreA.count() != n) return 0.0f;
  const double exponent = double(0.33f);
  for (int i = 0; i < n; ++i)
    scoreA.data()[i] = float(std::pow(double(aA.data()[i] * gA.data()[i] * bA.data()[i]), exponent));

  ImageT<short> labels;
  ConnectCompScanRuns<short, uchar> labeller;
  labeller.mask = &maskA;
  labeller.labelImage = &labels;
  const int components = labeller.label();
  // The count includes the background, so below 2 there is no component to score, or labelling
  // failed.
  if (components < 2) return 0.0f;

  float mean = 0.0f, count = 0.0f;
  const float spread = orientationA.maskedMeanStdDev(maskA, mean, count);
  constexpr float uniformSpreadC = 0.21991147f;  // 0.07 pi
  // A small orientation spread over more than 65 % of the image ends here with a score below 0.01:
  // a spread of 0.11 gives about 0.005.
  if (spread < uniformSpreadC && double(count) > 0.65 * double(n))
    return float(double(spread) * 0.01 / double(uniformSpreadC));

  CCTable<CComp> table(components);
  table.measure(labels, scoreA);
  table.clearSelection();
  float sum = 0.0f;
  int chosen = 0;
  // Marking each pick makes the next search find the next largest, up to three; once the
  // components run out, bestArea is -1 and the round adds nothing.
  for (int round = 0; round < 3; ++round) {
    table.selectLargest();
    if (table.bestArea > 0.0f) {
      const CComp& c = *table.components.at(table.bestIndex);
      sum += std::sqrt(float(c.fillRatio * c.aspectRatio));
      ++chosen;
      *table.selected.at(table.bestIndex) = 1;
    }
  }
  if (chosen > 1) sum /= float(chosen);

  // Labelled pixels are marked 255 (a label's low byte could be 0).
  labels.convertTo(maskA);
  for (int i = 0; i < n; ++i) maskA.data()[i] = labels.data()[i] != 0 ? 255 : 0;
  const float m = scoreA.maskedMean(maskA);
  return float(std::sqrt(double(m) * double(sum)));
}

}  // namespace Nuvx
