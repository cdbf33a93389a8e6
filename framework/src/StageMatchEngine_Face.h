// Face stage match engines that score raw template bytes themselves: bit,
// signed-byte, 4-bit and float kernels over whole 16-byte blocks of the
// aligned, zero-padded probe copy and the gallery bytes. A gallery the probe
// copy cannot cover, or one smaller than a block, scores invalidScore().
#pragma once

#include "framework/StageMatchEngine_Base.h"

#include <memory>
#include <vector>

namespace kqegm {
class LFAEngine;
}
namespace RD {
class CProbeImage;
class FaceHGM;
class FaceHGMTemplate;
class STAConfigList;
class STAProbeTemplate;
}  // namespace RD
namespace wtcva {
class LfaScoreNormalizer;
}

namespace wtidy {

// The LFA engines (lfa, lfaLowRes, lfaIlmSb) decode their templates with the
// face module; besides its score, each comparison leaves the per-patch
// scores that the LFA-normalised stage gathers. lfaIlmSb scores are
// normalised against the statistics probe and gallery carry; the others are
// the raw comparison. Templates the face module cannot decode score 0.
class StageMatchEngine_Face_LFA : public StageMatchEngine_Base {
public:
  StageMatchEngine_Face_LFA();
  ~StageMatchEngine_Face_LFA() override;

  void setAlgorithm(Algorithm algorithmA) override;
  void setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) override;
  const unsigned char* extractRawData(const TemplateBlockImp* blockA, unsigned& sizeA, bool probeA) override;
  float match(const unsigned char* galleryA, unsigned sizeA) override;

  // The per-patch scores of the last match.
  const std::vector<float>& patchScores() const { return patchScoresM; }

protected:
  std::vector<float> patchScoresM;

private:
  struct ProbeDeleter {
    void operator()(RD::CProbeImage* probeA) const;
  };
  std::unique_ptr<kqegm::LFAEngine> engineM;
  std::unique_ptr<wtcva::LfaScoreNormalizer> normalizerM;
  std::unique_ptr<RD::CProbeImage, ProbeDeleter> probeM;
  std::vector<float> probeStatisticsM;
};

// STA templates, decoded and compared by the face module's STA templates
// under its default configurations. A gallery it cannot decode scores
// invalidScore().
class StageMatchEngine_Face_STA : public StageMatchEngine_Base {
public:
  StageMatchEngine_Face_STA();
  ~StageMatchEngine_Face_STA() override;

  void setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) override;
  const unsigned char* extractRawData(const TemplateBlockImp* blockA, unsigned& sizeA, bool probeA) override;
  float match(const unsigned char* galleryA, unsigned sizeA) override;

private:
  std::unique_ptr<RD::STAConfigList> configsM;
  std::unique_ptr<RD::STAProbeTemplate> probeM;
  std::vector<unsigned char> probeBlobM;  // the bytes probeM was read from
};

// HGM pyramid templates matched by the face module's FaceHGM, built from
// the configuration folder + "/Face/HGMPyr/" and the keys "hgmPyr_useLDA"
// and "hgmPyr_dataType" (read once per process). Templates it cannot decode
// score 0.
class StageMatchEngine_Face_HgmPyr : public StageMatchEngine_Base {
public:
  StageMatchEngine_Face_HgmPyr();
  ~StageMatchEngine_Face_HgmPyr() override;

  void setAlgorithm(Algorithm algorithmA) override;
  void setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) override;
  float match(const unsigned char* galleryA, unsigned sizeA) override;

private:
  std::unique_ptr<RD::FaceHGM> engineM;
  std::unique_ptr<RD::FaceHGMTemplate> probeM;
};

// Signed-byte templates scaled by the face module's byte scale s; with node
// weights scored per feature section on (p/s - 1)(q/s - 1). Reads the
// hgmByte_ keys once per process.
class StageMatchEngine_Face_HgmByte : public StageMatchEngine_Base {
public:
  StageMatchEngine_Face_HgmByte();
  float match(const unsigned char* galleryA, unsigned sizeA) override;
};

class StageMatchEngine_Face_HGM : public StageMatchEngine_Base {
public:
  // The fraction of equal bits over the gallery size.
  float match(const unsigned char* galleryA, unsigned sizeA) override;
};

class StageMatchEngine_Face_VFA : public StageMatchEngine_Base {
public:
  static constexpr float normaliserC = 258064.0f;
  float match(const unsigned char* galleryA, unsigned sizeA) override;
};

class StageMatchEngine_Face_L3Zud : public StageMatchEngine_Base {
public:
  float match(const unsigned char* galleryA, unsigned sizeA) override;
};

class StageMatchEngine_Face_HgmPyrByte : public StageMatchEngine_Base {
public:
  float match(const unsigned char* galleryA, unsigned sizeA) override;
};

class StageMatchEngine_Face_L2Zud : public StageMatchEngine_Base {
public:
  float match(const unsigned char* galleryA, unsigned sizeA) override;
};

// Scores as L2Zud; the probe is unpacked once into 16-bit value vectors.
class StageMatchEngine_Face_L1Zud : public StageMatchEngine_Base {
public:
  void setProbeForIdentification(const unsigned char* dataA, unsigned sizeA) override;
  float match(const unsigned char* galleryA, unsigned sizeA) override;
};

class StageMatchEngine_Face_HgmPyrFloat : public StageMatchEngine_Base {
public:
  float match(const unsigned char* galleryA, unsigned sizeA) override;
};

// Weighted fraction of equal bits over consecutive scales; reads
// "hgmPyrBit_nScales", "hgmPyrBit_scaleSizesBit" and "hgmPyrBit_weights".
class StageMatchEngine_Face_HgmPyrBit : public StageMatchEngine_Face_HGM {
public:
  StageMatchEngine_Face_HgmPyrBit();
  float match(const unsigned char* galleryA, unsigned sizeA) override;

private:
  struct Scale {
    unsigned bits;
    unsigned bytes;
    float weight;
  };
  std::vector<Scale> scalesM;
  unsigned totalBytesM = 0;
  float weightedBitsM = 0.0f;
};

// A float probe (whitened) against a bit gallery.
class StageMatchEngine_Face_HgmPyrBit_SmwSb : public StageMatchEngine_Face_HGM {
public:
  float match(const unsigned char* galleryA, unsigned sizeA) override;
};

// Float templates, optionally with a projection-matrix header and node
// weights per feature section. Reads its normalisation keys at every
// construction and its section keys once per process.
class StageMatchEngine_Face_HgmFloat : public StageMatchEngine_Base {
public:
  StageMatchEngine_Face_HgmFloat();
  float match(const unsigned char* galleryA, unsigned sizeA) override;
  // n floats of each; throws on inconsistent projection-matrix headers.
  float calculateSim(const float* probeA, const float* galleryA, unsigned nA) const;
  // Scores the set (whitened, headerless) probe against a gallery template.
  float identifyFloatProbeWoPMN(const float* galleryA, unsigned gallerySizeA) const;

private:
  bool useProMatNormM;
  float proMatNormStdDevM;
  float proMatNormMuM;
};

// The shared kernels, exposed for the similarity whitening and tests.
namespace facekernels {
KQuint64 hammingDistance(const unsigned char* aA, const unsigned char* bA, unsigned blocksA);
KQint32 signedByteDot(const unsigned char* aA, const unsigned char* bA, unsigned blocksA);
KQint32 nibbleDot(const unsigned char* aA, const unsigned char* bA, unsigned blocksA);
// Per 16-byte block: the 4-bit values 0 of its eight words, then values 1,
// 2 and 3, as 16-bit integers (64 bytes per block).
void expandNibbles(const unsigned char* bytesA, unsigned blocksA, unsigned char* outA);
// nibbleDot with the first operand expanded by expandNibbles.
KQint32 expandedNibbleDot(const unsigned char* expandedA, const unsigned char* bytesA, unsigned blocksA);
float floatDot(const float* aA, const float* bA, unsigned nA);
// (sum of +p for set bits, -p for clear bits, most significant bit first) / featuresA.
float simFloatBit(const float* probeA, const unsigned char* bitsA, unsigned featuresA);
}  // namespace facekernels

}  // namespace wtidy
