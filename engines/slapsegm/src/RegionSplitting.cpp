/*
 * Cuts a labelled region with several seeds into one label per seed, leaving lines of 0 where
 * parts meet. Both splitters copy the region to a work image, grow the seeds there through one
 * shared step and write the result back over the region's own pixels. They differ in the order
 * points leave the queue: largest distance first, or first in, first out. splitMergedRegions takes
 * its seeds from the peaks of a distance transform and floods the regions that have more than one.
 */
#include "slapsegm/RegionSplitting.h"

#include <deque>
#include <queue>

#include "imaging-toolkit/ConnectedComponents.h"
#include "slapsegm/DistanceTransform.h"
#include "WorkingRect.h"

namespace Nuvx {

namespace {

// Label value pairs where an image is handled over its ROI in force, else whole.
template <class F>
void forEachWorkingPixel(ImageT<ushort>& imageA, F&& doA) {
  const auto r = slap_detail::workingRect(imageA);
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) doA(x, y);
}

// Ordering by "less" makes priority_queue yield the largest z first.
struct ByDistance {
  bool operator()(const Coord3D<int>& aA, const Coord3D<int>& bA) const { return aA.z < bA.z; }
};

// The growth of both splitters over the work image; Queue yields the next point.
class RegionGrowth {
public:
  // A work pixel holds 0, a final label, U (in the region, not reached yet) or U + 1 (waiting in
  // the queue).
  RegionGrowth(ImageT<ushort>& workA, int unassignedA) : workM(workA), unassignedM(ushort(unassignedA)),
                                                           queuedM(ushort(unassignedA + 1)) {}

  // Assigns p and returns the neighbours to queue (already marked queued).
  template <class Emit>
  void step(int xA, int yA, Emit&& emitA) {
    ushort& here = *workM.pixelAddress(xA, yA);
    // A queued point goes back to unassigned so that the test below tells it from a seed, which
    // has its label already and just passes its neighbours on.
    if (here == queuedM) here = unassignedM;
    const int w = workM.width(), h = workM.height();
    const int nx[4] = {xA + 1, xA - 1, xA, xA};
    const int ny[4] = {yA, yA, yA + 1, yA - 1};
    bool keep[4] = {};
    if (here == unassignedM) {
      // m is -1 until a label is seen, then that label, and 0 once a different one turns up. In a
      // row 1 U U U 2 grown breadth first, the outer two take 1 and 2, the middle one sees both,
      // and the row ends as 1 1 0 2 2.
      int m = -1;
      for (int i = 0; i < 4; ++i) {
        if (nx[i] < 0 || nx[i] >= w || ny[i] < 0 || ny[i] >= h) continue;
        const ushort v = *workM.pixelAddress(nx[i], ny[i]);
        if (v == unassignedM) {
          keep[i] = true;
        } else if (v != 0 && v != queuedM) {
          if (m < 0)
            m = v;
          else if (m != v)
            m = 0;
        }
      }
      // A point with no labelled neighbour, such as one queued from a dividing pixel, becomes 0 as
      // well.
      here = ushort(m < 0 ? 0 : m);
    } else {
      for (int i = 0; i < 4; ++i)
        keep[i] = nx[i] >= 0 && nx[i] < w && ny[i] >= 0 && ny[i] < h && *workM.pixelAddress(nx[i], ny[i]) == unassignedM;
    }
    // Marking a point before emitting it keeps the growth from queuing it twice, so the callers'
    // loops come to an end.
    for (int i = 0; i < 4; ++i)
      if (keep[i]) {
        *workM.pixelAddress(nx[i], ny[i]) = queuedM;
        emitA(nx[i], ny[i]);
      }
  }

private:
  ImageT<ushort>& workM;
  ushort unassignedM, queuedM;
};

// Common start: table grown and reset, work image of the region, seeds
// labelled. Returns U (the unassigned value), or -1 when nothing can be done.
template <class Enqueue>
int startSplit(Slap::CCTable& tableA, ImageT<ushort>& labelsA, ImageT<ushort>& workA, int regionA,
               const SeedList& seedsA, Enqueue&& enqueueA) {
  const int n = int(seedsA.size()), k = tableA.count();
  // U and U + 1 must fit in a label pixel.
  if (n < 1 || labelsA.data() == nullptr || k < 1 || k + n > 65535) return -1;
  // With 5 records and 3 seeds, the first seed keeps the label under it, the others get 5 and 6, U
  // is 7 and the queued mark 8.
  const int u = k + n - 1;
  tableA.reserve(u);
  tableA.reset(u);
  copyLabelTo(labelsA, regionA, workA, u);
  for (int i = 0; i < n; ++i) {
    const Coord2D<int>& s = seedsA[std::size_t(i)];
    // A skipped seed still uses up its number; later seeds don't move down.
    if (!labelsA.isInside(s.x, s.y)) continue;
    const int label = i == 0 ? *labelsA.pixelAddress(s.x, s.y) : k + i - 1;
    *workA.pixelAddress(s.x, s.y) = ushort(label);
    enqueueA(s.x, s.y);
  }
  return u;
}

// Pixels no front reached (joined to the seeds only at a corner, or with no
// seed inside the image) would keep the unassigned value U, a label without
// a record: they keep the region's label instead.
void keepUnreached(ImageT<ushort>& workA, int unassignedA, int regionA) {
  for (int i = 0; i < workA.count(); ++i)
    if (workA.data()[i] == unassignedA) workA.data()[i] = ushort(regionA);
}

}  // namespace

void copyLabelTo(ImageT<ushort>& labelsA, int keyA, ImageT<ushort>& workA, int valueA) {
  workA.reshape(labelsA.width(), labelsA.height());
  labelsA.copyRoiSettings(workA);
  if (workA.data() == nullptr) return;
  // Everything outside the region is 0 here, and growth never enters a 0, so it can't spill into
  // other regions.
  workA.fill(0);
  forEachWorkingPixel(labelsA, [&](int xA, int yA) {
    if (*labelsA.pixelAddress(xA, yA) == keyA) *workA.pixelAddress(xA, yA) = ushort(valueA);
  });
}

void restoreLabelFrom(ImageT<ushort>& workA, ImageT<ushort>& labelsA, int keyA) {
  if (workA.width() != labelsA.width() || workA.height() != labelsA.height()) return;
  forEachWorkingPixel(labelsA, [&](int xA, int yA) {
    ushort& label = *labelsA.pixelAddress(xA, yA);
    // Testing for the key leaves other regions as they were. Dividing zeros are copied too, so the
    // parts end up separated in the label image.
    if (label == keyA) label = *workA.pixelAddress(xA, yA);
  });
}

void splitRegionByFlooding(Slap::CCTable& tableA, ImageT<ushort>& labelsA, ImageT<float>& distanceA, int regionA,
                           const SeedList& seedsA) {
  // Distances are read at label coordinates, so the sizes must agree; if not, labels and table
  // stay untouched.
  if (distanceA.width() != labelsA.width() || distanceA.height() != labelsA.height()) return;
  std::priority_queue<Coord3D<int>, std::vector<Coord3D<int>>, ByDistance> heap;
  auto enqueue = [&](int xA, int yA) {
    // The distance is cut to a whole number: 12.2 and 12.9 rank equal, and priority_queue leaves
    // the order of equals open.
    heap.push(Coord3D<int>(xA, yA, int(*distanceA.pixelAddress(xA, yA))));
  };
  ImageT<ushort> work;
  const int u = startSplit(tableA, labelsA, work, regionA, seedsA, enqueue);
  if (u < 0) return;
  RegionGrowth growth(work, u);
  while (!heap.empty()) {
    const Coord3D<int> p = heap.top();
    heap.pop();
    growth.step(p.x, p.y, enqueue);
  }
  keepUnreached(work, u, regionA);
  restoreLabelFrom(work, labelsA, regionA);
}

void splitRegionBreadthFirst(Slap::CCTable& tableA, ImageT<ushort>& labelsA, int regionA, const SeedList& seedsA) {
  // First in, first out lets the fronts advance one 4-neighbour step per round, so a pixel goes to
  // the seed fewest steps away, however thick the region is there.
  std::deque<Coord2D<int>> queue;
  auto enqueue = [&](int xA, int yA) { queue.emplace_back(xA, yA); };
  ImageT<ushort> work;
  const int u = startSplit(tableA, labelsA, work, regionA, seedsA, enqueue);
  if (u < 0) return;
  RegionGrowth growth(work, u);
  while (!queue.empty()) {
    const Coord2D<int> p = queue.front();
    queue.pop_front();
    growth.step(p.x, p.y, enqueue);
  }
  keepUnreached(work, u, regionA);
  restoreLabelFrom(work, labelsA, regionA);
}

int splitMergedRegions(ImageT<ushort>& labelsA, Slap::CCTable& tableA) {
  if (labelsA.data() == nullptr || labelsA.count() == 0) return 0;
  XformEDT<ushort, float> edt;
  edt.source = &labelsA;
  edt.prepare();
  edt.transform();
  edt.distance.rescaleRange(255.0f, 0.0f);
  ImageT<ushort> markers;
  markDistancePeaks(markers, edt.distance, labelsA);

  ImageT<ushort> peaks;
  ConnectCompScanRuns<ushort, ushort, 8> labeller;
  labeller.mask = &markers;
  labeller.labelImage = &peaks;
  // The label count includes the background, so peaks are numbered 1 to peakCount.
  const int peakCount = labeller.label() - 1;
  if (peakCount < 2) return 0;

  struct Peak {
    int region = 0;
    Coord2D<int> at;
  };
  std::vector<Peak> peakRecords(static_cast<std::size_t>(peakCount) + 1);
  for (int y = 0; y < markers.height(); ++y)
    for (int x = 0; x < markers.width(); ++x) {
      const int k = *peaks.pixelAddress(x, y);
      // Later pixels overwrite earlier ones, so a peak's seed is its last pixel in row order,
      // which is sure to lie on the peak.
      if (k > 0) peakRecords[std::size_t(k)] = Peak{*labelsA.pixelAddress(x, y), Coord2D<int>(x, y)};
    }
  // Counts the peaks beyond the first of each region: peaks in regions 1, 1, 2, 1 give 2.
  int duplicates = 0;
  std::vector<bool> flagged(peakRecords.size(), false);
  for (int i = 1; i <= peakCount; ++i) {
    if (flagged[std::size_t(i)]) continue;
    for (int j = i + 1; j <= peakCount; ++j)
      if (!flagged[std::size_t(j)] && peakRecords[std::size_t(j)].region == peakRecords[std::size_t(i)].region) {
        flagged[std::size_t(j)] = true;
        ++duplicates;
      }
  }
  if (duplicates == 0) return 0;
  // Read once before the loop because splitting grows the table; the new parts are not split
  // again.
  const int regions = tableA.count();
  for (int e = 1; e < regions; ++e) {
    SeedList seeds;
    for (int k = 1; k <= peakCount; ++k)
      if (peakRecords[std::size_t(k)].region == e) seeds.push_back(peakRecords[std::size_t(k)].at);
    if (seeds.size() > 1) splitRegionByFlooding(tableA, labelsA, edt.distance, e, seeds);
  }
  return duplicates;
}

float maxInMask(ImageT<float>& valuesA, const ImageT<ushort>& maskA, Coord2D<int>& pointA) {
  pointA = Coord2D<int>(0, 0);
  const auto r = slap_detail::workingRect(valuesA);
  if (r.empty()) return 0.0f;
  float best = *valuesA.pixelAddress(r.x0, r.y0);
  if (maskA.width() != valuesA.width() || maskA.height() != valuesA.height()) return best;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) {
      const float v = *valuesA.pixelAddress(x, y);
      // The strict comparison keeps the first of equal maxima in row order.
      if (*maskA.pixelAddress(x, y) != 0 && v > best) {
        best = v;
        pointA = Coord2D<int>(x, y);
      }
    }
  return best;
}

float floodRemoveFromSeed(Coord2D<int> seedA, ImageT<float>& valuesA, ImageT<ushort>& labelsA, float dropA) {
  if (valuesA.data() == nullptr || !valuesA.isInside(seedA.x, seedA.y)) return 0.0f;
  const float v = *valuesA.pixelAddress(seedA.x, seedA.y);
  TFloodFill<10000> fill;
  // The fill gets the seed's value less the drop as its limit: 200 with a drop of 30 gives 170.
  // The value was read beforehand, so the result is the height before the fill.
  fill.fill(seedA, valuesA, labelsA, v - dropA);
  return v;
}

}  // namespace Nuvx
