/*
 * Labels connected components by way of runs, for a byte image and for a field of two-component
 * integer vectors. Each entry point checks its arguments, sizes its buffers for the worst case and
 * scans row by row, handing on a pointer to the next free run. The shared last stage lets
 * labelRuns number the runs and paints label + 1 into the caller's short array. Row records point
 * into the run buffer, so it must not be resized between collection and painting. Failures print
 * to stderr and return -1; success returns the component count.
 */
#include "imaging-toolkit/LabellingRoutines.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "RunLabelling.h"

namespace Nuvx {

namespace {

constexpr const char* nameC = "connectComp";

// Turns an allocation failure into false so that callers can print which buffer failed. Elements
// are value-initialised; collectLinkedRuns relies on a fresh record because it only increments
// row.count.
template <class T>
bool allocate(std::vector<T>& blockA, std::int64_t countA) {
  try {
    blockA.assign(std::size_t(countA), T{});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

bool checkArguments(const void* pixelsA, const void* secondA, short** areaA, int widthA, int heightA) {
  if (pixelsA == nullptr || secondA == nullptr) {
    std::fprintf(stderr, "%s:Null input image\n", nameC);
    return false;
  }
  if (areaA == nullptr) {
    std::fprintf(stderr, "%s:Null label array pointer\n", nameC);
    return false;
  }
  if (widthA < 0 || heightA < 0) {
    std::fprintf(stderr, "%s:Invalid image size [%d x %d]\n", nameC, widthA, heightA);
    return false;
  }
  return true;
}

// Row records and run buffer of a labelling.
struct RunBlocks {
  std::vector<ScanRow> rows;  // im_runs
  std::vector<ScanRun> runs;  // rowrun

  bool allocate(int heightA, std::int64_t runCountA) {
    if (!Nuvx::allocate(rows, heightA)) {
      std::fprintf(stderr, "%s:Error allocating im_runs memory\n", nameC);
      return false;
    }
    if (!Nuvx::allocate(runs, runCountA)) {
      std::fprintf(stderr, "%s:Error allocating rowrun memory\n", nameC);
      return false;
    }
    return true;
  }
};

// Labels the collected runs and paints them into the label array.
int labelAndPaint(RunBlocks& blocksA, std::int64_t runCountA, short** areaA, int widthA, int heightA, int reachA) {
  std::vector<std::int32_t> table;  // tbl
  // At least one entry, so that table.data() points at real storage even when the image has no
  // runs.
  if (!allocate(table, std::max<std::int64_t>(runCountA, 1))) {
    std::fprintf(stderr, "%s:Error allocating tbl memory", nameC);
    return -1;
  }
  const std::int32_t components = run_labelling::labelRuns(blocksA.rows.data(), heightA, table.data(), reachA);
  // Tested before the narrowing to short below: 32767 components still pass, while 32768 fail
  // before the caller's array is touched.
  if (components > std::numeric_limits<short>::max()) {
    std::fprintf(stderr, "%s:Too many components for 16-bit labels [%d]\n", nameC, components);
    return -1;
  }
  const std::int64_t pixels = std::int64_t(widthA) * heightA;
  if (pixels == 0) return components;
  // A null array is allocated zeroed with calloc and passes to the caller, who releases it with
  // free. An array supplied by the caller must hold width * height shorts, and pixels outside the
  // runs keep their contents.
  if (*areaA == nullptr) {
    *areaA = static_cast<short*>(std::calloc(std::size_t(pixels), sizeof(short)));
    if (*areaA == nullptr) {
      std::fprintf(stderr, "%s:Error allocating Area memory\n", nameC);
      return -1;
    }
  }
  for (int y = 0; y < heightA; ++y) {
    short* out = *areaA + std::int64_t(y) * widthA;
    const ScanRow& row = blocksA.rows[std::size_t(y)];
    for (int r = 0; r < row.count; ++r)
      for (int x = row.first[r].start; x < row.first[r].end; ++x) out[x] = short(row.first[r].label + 1);
  }
  return components;
}

}  // namespace

int connectComp(const uchar* pixelsA, short** areaA, int widthA, int heightA) {
  if (!checkArguments(pixelsA, pixelsA, areaA, widthA, heightA)) return -1;
  // Runs of a row are separated by background pixels: at most (width + 1) / 2.
  RunBlocks blocks;
  // Halving after the multiplication still covers the worst case: 5 x 3 gives 9 runs, three a row,
  // and 4 x 3 gives 7 where at most 6 occur. Widening to 64 bits first keeps the product from
  // overflowing int.
  if (!blocks.allocate(heightA, (std::int64_t(widthA) + 1) * heightA / 2)) return -1;
  ScanRun* next = blocks.runs.data();
  for (int y = 0; y < heightA; ++y)
    next = run_labelling::collectRuns(pixelsA + std::int64_t(y) * widthA, 0, widthA - 1, uchar(0),
                                      blocks.rows[std::size_t(y)], next);
  return labelAndPaint(blocks, next - blocks.runs.data(), areaA, widthA, heightA, 0);
}

namespace {

// Two pixels of a vector field are linked when their vectors are close and
// their sum stays within the limit.
struct VectorLinks {
  const int* planeA;
  const int* planeB;
  double closeness;
  double sumLimit;

  // Both limits are compared with squared lengths, and strictly. For (3,4) and (3,5) the squared
  // difference is 1 and the squared sum 36 + 81 = 117, so they link if closeness exceeds 1 and
  // sumLimit exceeds 117.
  bool operator()(std::int64_t pA, std::int64_t qA) const {
    const float ap = float(planeA[pA]), bp = float(planeB[pA]);
    const float aq = float(planeA[qA]), bq = float(planeB[qA]);
    const float da = aq - ap, db = bq - bp, sa = aq + ap, sb = bq + bp;
    return double(da * da + db * db) < closeness && double(sa * sa + sb * sb) < sumLimit;
  }
};

// The runs of one row: pixels linked along the row, flagged from the row
// above (currentA) or linked to the row below, whose linked pixels it flags
// in belowA. Returns the next free run.
ScanRun* collectLinkedRuns(const VectorLinks& linked, std::int64_t here, int widthA, int firstColumnA,
                           const uchar* current, uchar* below, ScanRow& row, ScanRun* run) {
  // The row below is read for the last labelled row too, so both planes must hold startRow +
  // height + 1 rows.
  const std::int64_t down = here + widthA;
  row.first = run;
  bool open = false;
  // Does nothing while a run is open, so the earliest start wins and several links of one pixel
  // cannot split a run.
  auto openAt = [&](int xA) {
    if (open) return;
    run->start = xA;
    run->label = -1;
    open = true;
  };
  auto closeAt = [&](int xA) {
    if (!open) return;
    run->end = xA;
    ++run;
    ++row.count;
    open = false;
  };
  // Flags the lower pixel so that the next row opens a run there even if that pixel has no other
  // link.
  auto linkDown = [&](int xA, int toA) {
    if (!linked(here + xA, down + toA)) return;
    below[toA] = 1;
    openAt(xA);
  };

  const int c0 = firstColumnA;
  if (current[c0] != 0) openAt(c0);
  if (linked(here, down)) {
    below[c0] = 1;
    openAt(c0);
  }
  if (widthA > 1 && linked(here, down + 1)) {
    below[c0 + 1] = 1;
    openAt(c0);
  }
  for (int x = 1; x < widthA; ++x) {
    // A link to the left opens at x - 1, since the left pixel may have had no reason to open a run
    // itself. If only pixels 2 and 3 link, the run opens at 2 when x is 3 and closes at 4, giving
    // [2, 4). Pixels without any link get no run.
    if (linked(here + x - 1, here + x))
      openAt(x - 1);
    else
      closeAt(x);
    // This may reopen at the column where a run has just closed, so neighbouring runs can touch,
    // such as [0, 2) and [2, 3).
    if (current[x] != 0) openAt(x);
    linkDown(x, x - 1);
    linkDown(x, x);
    if (x < widthA - 1) linkDown(x, x + 1);
  }
  closeAt(widthA);
  return run;
}

}  // namespace

int connectCompVector(const int* planeAA, short** areaA, const int* planeBA, int widthA, int heightA,
                      double closenessA, double sumLimitA, int firstColumnA, int startRowA) {
  if (!checkArguments(planeAA, planeBA, areaA, widthA, heightA)) return -1;
  // With zero width no column is valid, so the column test is skipped and the scan loop below does
  // not run.
  if (startRowA < 0 || (widthA > 0 && (firstColumnA < 0 || firstColumnA >= widthA))) {
    std::fprintf(stderr, "%s:Invalid first column or start row [%d, %d]\n", nameC, firstColumnA, startRowA);
    return -1;
  }
  // Here a row can hold as many runs as pixels.
  RunBlocks blocks;
  if (!blocks.allocate(heightA, std::int64_t(widthA) * heightA)) return -1;
  std::vector<uchar> flagUp, flagDn;
  // One spare entry, because firstColumnA + 1 is flagged and can equal widthA.
  if (!allocate(flagUp, std::int64_t(widthA) + 1) || !allocate(flagDn, std::int64_t(widthA) + 1)) {
    std::fprintf(stderr, "%s:Error allocating flagUp and Dn memory\n", nameC);
    return -1;
  }
  const VectorLinks linked{planeAA, planeBA, closenessA, sumLimitA};
  uchar* current = flagUp.data();
  uchar* below = flagDn.data();
  ScanRun* run = blocks.runs.data();
  for (int y = 0; y < heightA && widthA > 0; ++y) {
    // After the swap this buffer still holds the flags of an earlier row, so it is cleared before
    // the scan sets new ones.
    std::fill(below, below + widthA + 1, uchar(0));
    const std::int64_t here = (std::int64_t(startRowA) + y) * widthA;
    run = collectLinkedRuns(linked, here, widthA, firstColumnA, current, below, blocks.rows[std::size_t(y)], run);
    std::swap(current, below);
  }
  return labelAndPaint(blocks, run - blocks.runs.data(), areaA, widthA, heightA, 1);
}

}  // namespace Nuvx
