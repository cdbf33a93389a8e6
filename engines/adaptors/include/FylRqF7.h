// FylRqF7: RqF minutia templates made from engine-7 templates. The engine
// library Fylgor7 is loaded through the platform loader on the first
// conversion (looked for beside this library), so this library loads
// without it. The size and checksum functions are stateless and safe from
// any thread; one CRqFConverter serves one thread at a time.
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

 private:
  struct Buffers;
  std::unique_ptr<Buffers> buffers_;
  int distanceKind_ = 1;
  int qualityWeight_ = -4;
  int distanceBase_ = 400;
  std::vector<std::array<float, 4>> circumcircles_;
};

}  // namespace RqF_7
