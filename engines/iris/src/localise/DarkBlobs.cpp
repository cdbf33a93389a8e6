/*
 * Finds dark, roughly round blobs in a grey image and returns them best first. A scan over the
 * pixels traces the dark run at each unvisited dark pixel and turns its extents into candidate
 * discs; accepted discs mark their pixels so that the scan passes over them. The largest blobs are
 * then refitted as pupil circles and ranked by fit and contrast. The score field holds a
 * dark-to-bright measure while blobs are collected and is overwritten by the final rank. Two
 * contrast measures for a given circle can also be called on their own.
 */
#include "DarkBlobs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "PolarCircleFit.h"

namespace orlec {

namespace {

// Grey values below this count as dark, 64 itself as bright.
constexpr int kDark = 64;
constexpr size_t kMaxCollected = 100;

// Visits the pixels of rows firstRowA..lastRowA (inside the image) whose
// column lies within x +- chordA(row).
template <typename Chord, typename Visit>
void ForRows(int widthA, int heightA, int xA, int firstRowA, int lastRowA, Chord&& chordA, Visit&& visitA) {
  // Rows and columns are clipped here, so a disc may reach over the border or lie outside the
  // image; its missing pixels are simply not visited.
  for (int y = std::max(firstRowA, 0); y <= std::min(lastRowA, heightA - 1); ++y) {
    const int chord = chordA(y);
    if (chord < 0) continue;
    for (int x = std::max(xA - chord, 0); x <= std::min(xA + chord, widthA - 1); ++x) visitA(y * widthA + x);
  }
}

// -1 rather than 0 for a negative square, because a chord of 0 still visits the centre column
// while a negative one skips the row.
int Chord(float squaredA) { return squaredA < 0.0f ? -1 : int(std::sqrt(squaredA)); }

struct Counts {
  int dark = 0;
  int bright = 0;
  int total() const { return dark + bright; }
};

Counts DiscCounts(const uint8_t* imageA, int widthA, int heightA, int xA, int yA, int radiusA) {
  Counts counts;
  ForRows(widthA, heightA, xA, yA - radiusA, yA + radiusA,
          [&](int y) { return Chord(float(radiusA) * float(radiusA) - float(y - yA) * float(y - yA)); },
          [&](int i) { ++(imageA[i] < kDark ? counts.dark : counts.bright); });
  return counts;
}

void MarkDisc(std::vector<uint8_t>& visitedA, int widthA, int heightA, int xA, int yA, int radiusA) {
  ForRows(widthA, heightA, xA, yA - radiusA, yA + radiusA,
          [&](int y) { return Chord(float(radiusA) * float(radiusA) - float(y - yA) * float(y - yA)); },
          [&](int i) { visitedA[size_t(i)] = 1; });
}

// Scans along a line from a start, bridging gaps of up to 6 bright samples;
// the last dark position reached.
int ScanEnd(const uint8_t* imageA, int widthA, int fixedA, int startA, int stopA, int stepA, bool alongRowA,
            int& gapA) {
  // A bright start counts as a gap sample and is returned if no dark pixel follows in time. gapA
  // is not cleared on entry, only by a dark pixel, so a count left by one scan carries into the
  // next scan given the same variable.
  int end = startA;
  for (int p = startA; stepA < 0 ? p >= stopA : p <= stopA; p += stepA) {
    const int index = alongRowA ? fixedA * widthA + p : p * widthA + fixedA;
    if (imageA[index] < kDark) {
      end = p;
      gapA = 0;
    } else if (++gapA > 6) {
      break;
    }
  }
  return end;
}

}  // namespace

// Dark share of the disc, minus the dark share of the ring around it out to 1.4 radii, minus the
// bright share of the disc's outer part beyond half the radius. A dark disc on bright ground gives
// 1 - 0 - 0 = 1, a bright one on dark ground 0 - 1 - 1 = -2.
float DarkDiscContrast(const uint8_t* imageA, int widthA, int heightA, int xA, int yA, int radiusA) {
  const Counts disc = DiscCounts(imageA, widthA, heightA, xA, yA, radiusA);
  Counts inner, outer;
  const int half = radiusA / 2;
  const float r = float(radiusA);
  ForRows(widthA, heightA, xA, yA - half, yA + half,
          [&](int y) { return Chord(0.25f * r * r - float(y - yA) * float(y - yA)); },
          [&](int i) { ++(imageA[i] < kDark ? inner.dark : inner.bright); });
  ForRows(widthA, heightA, xA, int(float(yA) - 1.4f * r), int(std::floor(float(yA) + 1.4f * r)),
          [&](int y) { return Chord(1.96f * r * r - float(y - yA) * float(y - yA)); },
          [&](int i) { ++(imageA[i] < kDark ? outer.dark : outer.bright); });
  // The discs are nested and clipped alike, so subtracting their counts leaves just the ring. A
  // ring without pixels counts as share 0.
  const auto share = [](double partA, double wholeA) { return wholeA > 0 ? partA / wholeA : 0.0; };
  return float(share(disc.dark, disc.total()) - share(outer.dark - disc.dark, outer.total() - disc.total()) -
               share(disc.bright - inner.bright, disc.total() - inner.total()));
}

float ModeContrast(const uint8_t* imageA, int widthA, int heightA, int xA, int yA, int irisRadiusA, int pupilRadiusA) {
  // The pupil disc must not exceed the iris disc, or the histogram differences below could go
  // negative.
  const int rp = std::min(pupilRadiusA, irisRadiusA), ri = irisRadiusA;
  std::vector<int> pupil(256), iris(256), outer(256);
  Counts pupilCounts;
  const auto disc = [&](int radiusA) {
    return [=](int y) { return Chord(float(radiusA) * float(radiusA) - float(y - yA) * float(y - yA)); };
  };
  ForRows(widthA, heightA, xA, yA - rp, yA + rp, disc(rp), [&](int i) {
    ++pupil[imageA[i]];
    ++(imageA[i] < kDark ? pupilCounts.dark : pupilCounts.bright);
  });
  ForRows(widthA, heightA, xA, yA - ri, yA + ri, disc(ri), [&](int i) { ++iris[imageA[i]]; });
  // Starts at yA - ri, not 1.2 ri above the centre, so the outer region has no rows above the iris
  // disc.
  ForRows(widthA, heightA, xA, yA - ri, int(float(yA) + 1.2f * float(ri)),
          [&](int y) { return Chord(1.44f * float(ri) * float(ri) - float(y - yA) * float(y - yA)); },
          [&](int i) { ++outer[imageA[i]]; });
  // The smallest grey wins a tie, and an empty region gives 0. Raising the pupil and iris modes to
  // at least 1 keeps the divisors of the result above 0.
  const auto mode = [](const auto& countOfA) {
    int best = 0;
    for (int g = 1; g < 256; ++g)
      if (countOfA(g) > countOfA(best)) best = g;
    return best;
  };
  const float m = float(std::max(1, mode([&](int g) { return pupil[size_t(g)]; })));
  const float u = float(std::max(1, mode([&](int g) { return iris[size_t(g)] - pupil[size_t(g)]; })));
  const float o = float(mode([&](int g) { return outer[size_t(g)] - iris[size_t(g)]; }));
  // Three parts of at most 1 each. Modes of 30, 90 and 180 with a wholly dark pupil give 8100 /
  // 9000 + 1 + 32400 / 40500, about 2.7.
  return u * u / (u * u + m * m) + float(pupilCounts.dark) / (float(pupilCounts.total()) + 0.0001f) +
         o * o / (u * u + o * o);
}

namespace {

struct BlobExtent {
  int mx, my, left, right, top, bottom;
};

// Follows the dark run through (x, y) across and down twice, re-centring on
// the middle of each run.
BlobExtent TraceDarkRun(const uint8_t* imageA, int widthA, int heightA, int xA, int yA) {
  int x0 = xA, y0 = yA, mx = xA, my = yA, left = xA, right = xA, top = yA, bottom = yA;
  for (int iteration = 0; iteration < 2; ++iteration) {
    int gapLeft = 0, gapRight = 0;
    left = ScanEnd(imageA, widthA, yA, x0, 1, -1, true, gapLeft);
    right = ScanEnd(imageA, widthA, yA, x0, widthA - 1, 1, true, gapRight);
    // The down scans use this middle column, as the column of the first pixel may only graze the
    // blob.
    mx = (left + right) / 2;
    top = ScanEnd(imageA, widthA, mx, y0, 1, -1, false, gapLeft);
    bottom = ScanEnd(imageA, widthA, mx, y0, heightA - 1, 1, false, gapRight);
    my = (top + bottom) / 2;
    x0 = mx;
    y0 = my;
  }
  return {mx, my, left, right, top, bottom};
}

struct Candidate {
  int radius, low, tolerance;
};

// True when a collected blob holds the disc or nearly equals it.
bool IsKnown(const std::vector<DarkBlob>& blobsA, int mxA, int myA, int radiusA, int toleranceA) {
  for (const DarkBlob& b : blobsA) {
    const int dx = b.x - mxA, dy = b.y - myA;
    // The distance is cut to whole pixels: a blob of radius 20 holds a disc of radius 15 whose
    // centre is less than 5 pixels away, as 4 + 15 + 1 = 20.
    const bool inside = b.radius >= int(std::sqrt(float(dx * dx + dy * dy))) + radiusA + 1;
    const bool duplicate =
        std::abs(dx) < toleranceA && std::abs(dy) < toleranceA && std::abs(b.radius - radiusA) < toleranceA;
    if (inside || duplicate) return true;
  }
  return false;
}

// Collects a candidate disc that is dark enough (while there is room) and
// marks its pixels visited.
void TryCandidate(const uint8_t* imageA, int widthA, int heightA, int rmaxA, int mxA, int myA, const Candidate& c,
                  std::vector<DarkBlob>& blobsA, std::vector<uint8_t>& visitedA) {
  // Cheap limits first, before any pixel is counted. The upper limit allows one pixel more than
  // rmaxA.
  const int w = c.radius;
  if (w < c.low || w > rmaxA + 1 || w < 3) return;
  if (IsKnown(blobsA, mxA, myA, w, c.tolerance)) return;
  const Counts counts = DiscCounts(imageA, widthA, heightA, mxA, myA, w);
  const float ratio = counts.dark > 0 ? std::min(1.0f, float(counts.bright) / float(counts.dark)) : 0.0f;
  if (blobsA.size() < kMaxCollected) {
    blobsA.push_back({mxA, myA, w, 0.0f});
    if (counts.dark == 0) return;
    blobsA.back().score = 1.0f - ratio;
    // Bright pixels may reach 0.3 of the dark ones: 100 dark and 25 bright give 0.25 and stay, 100
    // and 35 are dropped again.
    if (ratio > 0.3f) {
      blobsA.pop_back();
      return;
    }
  } else if (counts.dark == 0 || ratio > 0.3f) {
    return;
  }
  // Also reached when the list is full: the disc is not kept, but its pixels no longer start
  // traces.
  MarkDisc(visitedA, widthA, heightA, mxA, myA, w);
}

// Every dark run not yet visited gives two candidate discs, from the longer
// and the shorter of its extents.
std::vector<DarkBlob> CollectBlobs(const uint8_t* imageA, int widthA, int heightA, int rminA, int rmaxA) {
  std::vector<uint8_t> visited(size_t(widthA) * size_t(heightA), 0);
  std::vector<DarkBlob> blobs;
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x) {
      // Only discs that pass the darkness test mark pixels, so a rejected run is traced again from
      // each of its pixels that no marked disc covers.
      if (visited[size_t(y * widthA + x)] != 0 || imageA[y * widthA + x] >= kDark) continue;
      const BlobExtent e = TraceDarkRun(imageA, widthA, heightA, x, y);
      const int h = e.right - e.left, v = e.bottom - e.top;
      // The order matters. Extents of 40 and 30 give radii 21 and 16; once the larger disc is
      // collected, IsKnown finds the smaller one inside it, so the smaller is collected only when
      // the larger was not.
      for (const Candidate& c : {Candidate{std::max(h, v) / 2 + 1, rminA - 1, 2}, Candidate{std::min(h, v) / 2 + 1, rminA, 3}})
        TryCandidate(imageA, widthA, heightA, rmaxA, e.mx, e.my, c, blobs, visited);
    }
  return blobs;
}

// Fits a pupil circle to each blob of contrast and scores the fit; others
// score 0.
void ScoreBlobs(const uint8_t* imageA, int widthA, int heightA, const uint8_t* maskA, std::vector<DarkBlob>& blobsA) {
  for (DarkBlob& blob : blobsA) {
    // Drops the score from collecting, so a blob that is too small or lacks contrast ends at 0 and
    // is left out of the result.
    blob.score = 0.0f;
    if (blob.radius < 5) continue;
    if (std::max(0.0f, DarkDiscContrast(imageA, widthA, heightA, blob.x, blob.y, blob.radius)) <= 0.3f) continue;
    FitCircle circle{blob.x, blob.y, blob.radius};
    const float fit =
        PolarCircleFit(imageA, widthA, heightA, maskA, 2, int(2.0f * float(blob.radius)), blob.radius, circle, FitMode::Pupil);
    // The fit may have moved or resized the circle, so the contrast is measured again for the new
    // one.
    blob = {circle.x, circle.y, circle.r, 0.0f};
    blob.score = fit / 10.0f + std::max(0.0f, DarkDiscContrast(imageA, widthA, heightA, circle.x, circle.y, circle.r));
  }
}

}  // namespace

int32_t FindDarkBlobs(const uint8_t* imageA, int widthA, int heightA, const uint8_t* maskA, int rminA, int rmaxA,
                      DarkBlob* blobsA) {
  std::vector<DarkBlob> blobs = CollectBlobs(imageA, widthA, heightA, rminA, rmaxA);
  std::stable_sort(blobs.begin(), blobs.end(), [](const DarkBlob& a, const DarkBlob& b) { return a.radius > b.radius; });
  // Cut before scoring, so at most kMaxDarkBlobs circles are fitted and the largest blobs survive.
  // The stable sort keeps equal radii in scan order.
  if (blobs.size() > size_t(kMaxDarkBlobs)) blobs.resize(size_t(kMaxDarkBlobs));
  ScoreBlobs(imageA, widthA, heightA, maskA, blobs);
  std::stable_sort(blobs.begin(), blobs.end(), [](const DarkBlob& a, const DarkBlob& b) { return a.score > b.score; });
  int32_t count = 0;
  for (const DarkBlob& blob : blobs) {
    // Scores fall from here on, so the first one not above 0 ends the list. blobsA needs room for
    // kMaxDarkBlobs entries; those past the returned count are not written.
    if (!(blob.score > 0.0f) || count == kMaxDarkBlobs) break;
    blobsA[count++] = blob;
  }
  return count;
}

}  // namespace orlec
