// The shared codes of the identity data model (algorithm, modality, instance,
// finger impression, template creation type) and their fixed text forms.
// The numbers are stored in the binary record format and cross the flat C
// interface unchanged, so an enumeration may hold any 32-bit value, not only
// the named ones.
//
// Types keeps no state: every operation is safe for concurrent use.
#pragma once

#include "core/KQtypes.h"

#include <map>
#include <string>

namespace wtcva {

enum TemplateCreationType : KQint32 {
  TemplateCreationTypeGallery = 1,
  TemplateCreationTypeProbe = 2,
  TemplateCreationTypeGalleryAndProbe = 3,
};

// Older framework versions whose record layout a template can be exported
// in; only the 8.5.3 layout is written.
enum CvaVersion : KQint32 {
  CvaVersion_8_5_3 = 1,
};

}  // namespace wtcva

namespace wtidy {

enum Algorithm : KQint32 {
  hgm = 1,
  fmf = 2,
  dicar = 3,
  fHgm = 4,
  sta = 5,
  vfa = 6,
  lfa = 7,
  lfaLowRes = 8,
  lfaIlmSb = 9,
  hgmRaw = 10,
  hgmFloat = 11,
  hgmByte = 12,
  vfa2 = 13,
  cca = 14,
  fHgmRaw = 15,
  hgmPyr = 16,
  vfa3 = 17,
  hgmPyrRaw = 18,
  hgmPyrByte = 19,
  hgmPyrFloat = 20,
  hgmPyrBit = 21,
  l3Zud = 22,
  l1Zud = 23,
  l2Zud = 24,
  hgmPyrBitSmwSb = 25,
  fingerprintUnknownAlgorithm = 100,
  fylgorSdk = 101,
  rpb = 150,
  rqf = 151,
  rqm = 152,
  rpv = 153,
  rqv = 154,
  rqf360 = 155,
  fva = 156,
  rqfi = 157,
  cldIrisHalvekSdk = 200,
  orlec2010 = 201,
  unknownAlgorithm = 255,
};

enum Modality : KQint32 {
  unknownModality = 0,
  face = 1,
  fingerprint = 2,
  iris = 3,
  anyModality = 0xFFFF,
};

enum Instance : KQint32 {
  unknownInstance = 0,
  faceFrontal = 11,
  fingerUnknown = 100,
  fingerRightThumb = 101,
  fingerRightIndex = 102,
  fingerRightMiddle = 103,
  fingerRightRing = 104,
  fingerRightLittle = 105,
  fingerLeftThumb = 106,
  fingerLeftIndex = 107,
  fingerLeftMiddle = 108,
  fingerLeftRing = 109,
  fingerLeftLittle = 110,
  fingerPlainRightThumb = 111,
  fingerPlainLeftThumb = 112,
  fingerPlainRightSlap = 113,
  fingerPlainLeftSlap = 114,
  fingerPlainThumbs = 115,
  irisLeft = 200,
  irisRight = 201,
  anyInstance = 0xFFFF,
};

enum FingerImpressionType : KQint32 {
  livePlain = 0,
  liveRolled = 1,
  nonlivePlain = 2,
  nonliveRolled = 3,
  latentImpression = 4,
  latentTracing = 5,
  latentPhoto = 6,
  latentLift = 7,
  swipe = 8,
};

// The finger module's standard finger template formats, codes 0 to 3;
// standard auxiliary data of kind 3 to 6 holds one of type kind - 3.
enum FingerTemplateType : KQint32 {
  fingerTemplateTypeFirst = 0,
  fingerTemplateTypeLast = 3,
};

// Ordered by algorithm code.
using AlgorithmMap = std::map<Algorithm, wtcva::TemplateCreationType>;

struct BioMetricTriple;

class Types {
public:
  static std::string algorithm2Text(Algorithm algorithmA);
  static std::string modality2Text(Modality modalityA);
  static std::string instance2Text(Instance instanceA);
  static std::string fingerImpressionType2Text(FingerImpressionType typeA);
  static std::string bioTriple2Text(const BioMetricTriple& tripleA);

  // Exact, case-sensitive matches; unknown texts give 255, 0, 0 and 4.
  static Algorithm text2Algorithm(const char* textA);
  static Modality text2Modality(const char* textA);
  static Instance text2Instance(const char* textA);
  static FingerImpressionType text2FingerImpressionType(const char* textA);

  static Modality modalityFromAlgorithm(Algorithm algorithmA);
  static Modality modalityFromInstance(Instance instanceA);

  // Throws kqxcp::Exception for a null array or a count of 0.
  static AlgorithmMap algorithmVector2Map(const Algorithm* algorithmsA, unsigned countA,
                                          wtcva::TemplateCreationType typeA);
  static AlgorithmMap createDefaultAlgorithmMap(const AlgorithmMap& sourceA,
                                                wtcva::TemplateCreationType typeA);
};

}  // namespace wtidy
