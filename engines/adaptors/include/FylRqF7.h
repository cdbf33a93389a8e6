// FylRqF7: RqF minutia templates made from engine-7 templates. The engine
// library Fylgor7 is loaded through the platform loader on the first
// conversion (looked for beside this library), so this library loads
// without it. The size and checksum functions are stateless and safe from
// any thread; one CRqFConverter serves one thread at a time.
// Every function that walks minutia records reads the count first and,
// before any other work, throws std::invalid_argument naming the count and
// the limit when it lies above the format's bound: 2,550 for RqF templates
// (and, for a 45-sample probe, sample 0's count for sample 22), 5,119 for
// generation-5 templates.
#pragma once

#include <array>
#include <memory>
#include <vector>

#define FYLRQF7_EXPORT __attribute__((visibility("default")))

namespace RqF_7 {

// Flavours are passed as int: 0..12 but 8; see GetProbeTemplateSize.
FYLRQF7_EXPORT int GetMinutiaLimitForFlavor(int flavor);
// Buffer sizes for n minutiae (n <= 0: at the flavour's limit); 0 for a
// value that is no flavour.
FYLRQF7_EXPORT int GetProbeTemplateSize(int flavor, int n);
FYLRQF7_EXPORT int GetGalleryTemplateSize(int flavor, int n);
FYLRQF7_EXPORT int AngThresholdsAndPreRotSamplesFromFlavor(int flavor, int& narrow, int& wide, int& samples);
FYLRQF7_EXPORT unsigned char CalculateProbeChecksum(const unsigned char* sample);
FYLRQF7_EXPORT unsigned char CalculateGalleryChecksum(const unsigned char* templ);

class FYLRQF7_EXPORT CRqFConverter {
 public:
  // Allocates the work buffers, sized for 2,550 engine minutiae.
  CRqFConverter();
  // A copy has the original's pruning settings and circumcircle list and
  // work buffers of its own; an assigned-to converter keeps its buffers.
  CRqFConverter(const CRqFConverter& other);
  CRqFConverter& operator=(const CRqFConverter& other);
  virtual ~CRqFConverter();

  // The engine template in `envelope` (an FG envelope, readable up to the
  // length its template header states) as an RqF gallery template or probe.
  // Width or height 0 or less: the image size the engine template gives.
  // Returns 0 (*size = bytes used), -101 null envelope, -103 null out,
  // -104 null size, -1 flavour outside 0..12, 101 + c when the engine's
  // unpacking returned c, 100 when it unpacked nothing, -102 no minutiae,
  // -105 none kept. Throws std::runtime_error "Finger engine not
  // available: libFylgor7.so: <loader text>" when the engine cannot be
  // loaded (tried again on the next call).
  // REQUIRES: out holds GetProbeTemplateSize (probe) or
  // GetGalleryTemplateSize (gallery) bytes for the flavour and
  // max(maxMinutiae, 3).
  int TemplateFromFG7(const unsigned char* envelope, unsigned char* out, int* size, int flavor, bool probe,
                      unsigned short maxMinutiae, int width, int height);

  // A generation-5 template (16-neighbour form, 20 + 108 n bytes) as an RqF
  // gallery template or probe: neighbours found afresh, pruned to
  // maxMinutiae (0: 250; brought into 3..the flavour's limit) by spacing
  // and distance to the centre. Angle offset (degrees) 255 with angle mark
  // 255: the template's own angle bytes. Returns 0, -1 (null pointer,
  // count negative or above 5,119, flavour outside 0..15) or -2 (no memory
  // for the trimmed copy). Needs no engine.
  // REQUIRES: out holds GetProbeTemplateSize (probe) or
  // GetGalleryTemplateSize (gallery) bytes for the flavour and max minutiae.
  int TemplateFromFG5(const unsigned char* fg5, unsigned char* out, int* size, int flavor, bool probe,
                      unsigned short maxMinutiae, short angleOffset, unsigned char angleMark, int width, int height);
  // Prunes an 8-neighbour generation-5 template into out (copied there
  // first when they differ): method 0 nearest the reference centre (header
  // centre + (dx, dy)), 1 by spacing, 2 by spacing and distance, 3 an evenly
  // spaced subsample; maxMinutiae below 1: 2550 for a palm, else 250.
  void TrimFG5(const unsigned char* in, unsigned char* out, int dx, int dy, int maxMinutiae, int method, bool palm);
  // Spacing of every minutia of an 8-neighbour template. Returns 0.
  int CalculateQuality(const unsigned char* fg5, int* spacing);

  // A stored gallery as a probe of the flavour. Returns 0, or -106 for a
  // probe or palm input. REQUIRES: probe holds GetProbeTemplateSize bytes
  // for the flavour and the gallery's count.
  int ConvertGalleryToProbe(const unsigned char* gallery, int flavor, unsigned char* probe, int* size);
  // A gallery cut to its first maxMinutiae minutiae. Returns 0, or -3 for a
  // probe or palm input.
  int TrimRqFTemplate(const unsigned char* gallery, int maxMinutiae, unsigned char* out, int* size);

  // Text dumps; 0 also when the file cannot be opened, -1 (no file) for a
  // probe flavour 8, above 13 or negative (13: the template's own).
  int LogGalleryTemplateToFile(const char* path, const unsigned char* gallery);
  int LogProbeTemplateToFile(const char* path, const unsigned char* probe, int flavor);
  // The same for a template of `length` bytes: -1 (no file) also when its
  // counts and offsets do not fit in them. The forms above read what the
  // template's header declares.
  int LogGalleryTemplateToFile(const char* path, const unsigned char* gallery, std::size_t length);
  int LogProbeTemplateToFile(const char* path, const unsigned char* probe, int flavor, std::size_t length);

  // The circumcircle list (centre x, centre y, radius, angle) of the
  // triangles of minutiae (RqF records) within `window` degrees of
  // direction; returns the count.
  int CreateCircumCircles(const unsigned char* minutiae, int n, int window, int largestRadius, int smallestRadius);
  int AddCircumCircle(int x1, int y1, int x2, int y2, int x3, int y3, float angle, int largestRadius,
                      int smallestRadius);
  int AddCircumCircle(float x, float y, float radius, float angle);
  const std::vector<std::array<float, 4>>& CircumCircles() const { return circumcircles_; }
  // Ring descriptor bitmap around (cx, cy); with a null bitmap only its size.
  int BuildMntNbrDescriptor(int cx, int cy, int referenceAngle, const unsigned char* minutiae, int n, int area,
                            int cells, int bins, unsigned char* bitmap, int& count);

 private:
  struct Buffers;
  std::unique_ptr<Buffers> buffers_;
  int distanceKind_ = 1;
  int qualityWeight_ = -4;
  int distanceBase_ = 400;
  std::vector<std::array<float, 4>> circumcircles_;
};

// RqF templates back to generation-5 templates (16-neighbour form). No state.
class FYLRQF7_EXPORT CRqFReverseConverter {
 public:
  // Gallery minutiae, or those of probe sample 22 (45-sample flavours) or
  // sample 0. *size = 20 + 108 n. Returns 0.
  // REQUIRES: out holds 20 + 108 n bytes.
  int FG5_from_RqF_16Nbrs_16BitNbrIndices(const unsigned char* rqf, int flavor, bool probe, unsigned char* out,
                                           unsigned int* size);
};

}  // namespace RqF_7
