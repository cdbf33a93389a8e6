// The VFA face template engine of the algorithms vfa (6), vfa2 (13) and
// vfa3 (17): one signed-byte template from a face image and its eyes (the
// LFA part), from HGM float features (the HGM part) or both joined, through
// the VFA model's learned subspaces and bases, whose files the framework
// configuration names. Construction fails when the names allow no mode or a
// file cannot be read ("VFA data not available: ..." naming it). After
// construction the engine's state does not change; createTemplate runs the
// model's LFA part on worker threads of its own and joins them.
#pragma once

#include "core/KQtypes.h"
#include "rd/BVector.h"

#include <iosfwd>
#include <memory>

namespace wtimg {
class FacialFeaturePoints;
class Image;
}  // namespace wtimg

namespace RD {
class CVfaDescription;
}  // namespace RD

namespace kqegm {

class EngineConfig;
namespace vfa {
struct Settings;
}

class VFAEngine {
 public:
  // Reads its settings from the framework configuration.
  explicit VFAEngine(KQint32 algorithmA);
  VFAEngine(KQint32 algorithmA, const EngineConfig& configA);
  VFAEngine(const VFAEngine&) = delete;
  VFAEngine& operator=(const VFAEngine&) = delete;
  ~VFAEngine();

  KQint32 algorithm() const;

  // The blob is a new[] array the caller frees with delete[]: the template's
  // bytes, no header. hgmFeaturesA holds hgmLengthA / 4 floats (the HGM
  // modes refuse none); grey or colour images only ("Cannot create VFA
  // template, image type not supported.").
  void createTemplate(const wtimg::Image* imageA, const wtimg::FacialFeaturePoints* pointsA,
                      const unsigned char* hgmFeaturesA, unsigned hgmLengthA, unsigned char*& blobA,
                      unsigned& blobSizeA) const;
  // Byte dot product / 127^2; templates of unequal length are refused.
  float verify(const RD::BVector<signed char>* aA, const RD::BVector<signed char>* bA) const;
  // A 32-bit little-endian length, then the bytes.
  void write(const RD::BVector<signed char>* templateA, std::ostream& outA) const;
  void read(RD::BVector<signed char>* templateA, std::istream& inA) const;
  static void deleteClass(RD::BVector<signed char>* templateA);

 private:
  std::unique_ptr<vfa::Settings> settingsM;
  std::unique_ptr<RD::CVfaDescription> modelM;
};

}  // namespace kqegm
