// Generation-5 templates (16-neighbour form) to RqF gallery templates and
// probes, with the 8-neighbour working copy, its trimming and its spacing
// measure. The work buffers are the caller's; one Fg5Work serves one call
// at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace rqf {

// Trimming orders of TrimFG5: 0 ascending distance to the reference centre,
// 1 descending spacing, 2 descending combined score, 3 evenly spaced
// subsample; any other value keeps the input order and count.
enum MNT_PRUNE_METHODS : int { kFg5ByCentre, kFg5BySpacing, kFg5ByScore, kFg5Subsample };

// Most minutiae a generation-5 input may hold (the working copy's bound).
inline constexpr int kFg5MaxMinutiae = 5119;

struct Fg5Work {
  Fg5Work();
  std::vector<std::uint8_t> working;  // 8-neighbour copy of the input
  std::vector<std::uint8_t> trimmed;  // output of TrimFG5, grown on demand
};

struct Fg5Request {
  int flavor = 0;
  bool probe = false;
  int maxMinutiae = 0;  // 0: 250; brought into 3..the flavour's limit
  std::int16_t angleOffset = 0;
  std::uint8_t angleMark = 0;
  int width = 0, height = 0;
};

// Spacing of every minutia of an 8-neighbour template: the sum of its three
// smallest max(|dx|, |dy|) distances to the others (of fewer when there are
// fewer others). Computed row by row: no table bounds the count. Throws
// std::invalid_argument for a count above 5,119.
// REQUIRES: spacing holds n entries.
int CalculateFg5Quality(const std::uint8_t* templ, std::int64_t* spacing);

// Prunes the 8-neighbour template `in` into `out` (copied there first when
// they differ) and writes the kept count into its header. maxMinutiae below
// 1 means 2550 for a palm, else 250. Throws std::invalid_argument, before
// touching out, for a count above 5,119.
// REQUIRES: out holds 20 + 60 n bytes, n the input's count.
void TrimFG5(const std::uint8_t* in, std::uint8_t* out, int dx, int dy, int maxMinutiae, int method, bool palm);

// Trimmed mean of the minutia positions of an 8-neighbour template;
// (255, 254) when no minutia lies inside the inner box.
void TrimmedFG5Centre(const std::uint8_t* templ, int& x, int& y);

// Writes the RqF template into out and its size into *size. Returns 0, -1
// (null pointer, count negative or above 5,119, flavour outside the
// version bits 0..15) or -2 (no room for the
// trimmed copy).
// REQUIRES: fg5 holds 20 + 108 n bytes; out holds GetProbeTemplateSize
// (probe) or GetGalleryTemplateSize (gallery) bytes for the flavour and the
// request's max minutiae brought into 3..the limit.
int TemplateFromFG5(const std::uint8_t* fg5, const Fg5Request& request, Fg5Work& work, std::uint8_t* out, int* size);

}  // namespace rqf
