/*
 * Sets up a face template engine and turns an image into a template blob. The constructor builds
 * the node pyramid, the Gabor filters and the index layout, then loads the LDA subspace, the score
 * maps and the selector data. createTemplate runs from pixels to bytes: grey image, raw features
 * from getTemplate, derived parts from adapt, then a copy of the chosen part into a new buffer.
 * Score maps and the LDA projector are held by shared pointer and replaced whole, so copies of an
 * engine can share them.
 */
#include "FaceHGM/FaceHGM.h"

#include "FaceCommands/ModifyImage.h"
#include "CvaImage/Image.h"
#include "core/Throw.h"
#include "framework/ScoreMapper.h"
#include "rd/BError.h"
#include "rd/BStreams.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <tuple>

namespace RD {

namespace {

constexpr int nodeCountC = 56;

// Every white-space separated token must be a number and the numbers must
// come in rows of three.
std::shared_ptr<const ScoreMapper> readScoreMap(const std::string& path) {
  BIfStream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  std::istringstream tokens(content);
  std::string token;
  int numbers = 0;
  bool parsable = true;
  while (tokens >> token) {
    char* end = nullptr;
    std::strtod(token.c_str(), &end);
    // strtod has to consume the whole token: "1.5" passes, "1.5x" stops at the x and "abc"
    // consumes nothing, so either of the last two rejects the file.
    if (end == token.c_str() || *end != '\0') parsable = false;
    ++numbers;
  }
  auto map = std::make_shared<ScoreMapper>(ScoreMapper::splineKind, true);
  std::istringstream values(content);
  // Seven numbers fail here, as 7 % 3 is 1. An empty file passes the first two tests with 0
  // numbers, so map->read decides about it.
  if (!parsable || numbers % 3 != 0 || !map->read(values)) {
    std::cerr << "Error reading score map in FaceHGM::init\n";
    throwText("Error reading score map %s in FaceHGM::init\n", path.c_str());
  }
  return map;
}

// The engine's illumination correction.
std::shared_ptr<kqcmd::ModifyImage> makePreprocessor() {
  // Names and values alternate and the null pointer ends the list, so a new attribute goes in as a
  // pair before it.
  const char* attributes[] = {"sigma",    "46.0276",     "mu",       "105.366",
                              "faceRoiId", "illuCorrRoi", "smoothingRange", "0.831619,0.193941",
                              "function", "illuCorrENT", "imageId",  "input",
                              nullptr};
  auto preprocessor = std::make_shared<kqcmd::ModifyImage>();
  preprocessor->init(attributes);
  return preprocessor;
}

}  // namespace

FaceHGM::FaceHGM(const std::string& dataFolder, const std::string& selectorFolder, const std::string& ldaFile,
                 const std::string& selectorReject, bool useLdaA, const std::string& dataType)
    : ldaProjector(std::make_shared<CVfaDescription>()),
      preprocessor(makePreprocessor()),
      preprocessLock(std::make_unique<std::mutex>()) {
  scoreMapLda = std::make_shared<ScoreMapper>(ScoreMapper::splineKind, true);
  scoreMapHgm = std::make_shared<ScoreMapper>(ScoreMapper::splineKind, true);
  scoreMapHgmFloat = std::make_shared<ScoreMapper>(ScoreMapper::splineKind, true);
  scoreMapHgmFloatRea = std::make_shared<ScoreMapper>(ScoreMapper::splineKind, true);

  nodePyramid.build(imageSizeC, imageSizeC, 140, 180, 15, nodeCountC, 4, levelsC);
  std::vector<float> frequencies, widths;
  float k = 0.38f, sigma = 3.6f;
  // Frequency grows by the square root of two per level and width by a tenth, so the series start
  // 0.38, 0.537, 0.76 and 3.6, 3.96, 4.356.
  for (int j = 0; j < levelsC; ++j, k *= 1.4142135f, sigma *= 1.1f) {
    frequencies.push_back(k);
    widths.push_back(sigma);
  }
  gabor.init(frequencies, widths, directionsC);
  gabor.setSize(imageSizeC, imageSizeC);

  adaptation.init(nodeCountC, 100);
  // Must be filled before buildLayout, which reads it directly and through getJetSize. rearrange
  // later refuses an adapted vector whose length differs from that layout.
  pointsPerLevel = nodePyramid.levelSizes();
  adaptation.levelSizes = pointsPerLevel;
  adaptation.nRearrangedParts = levelsC * directionsC;
  adaptation.levelStride = directionsC;
  adaptation.selectorReject = selectorReject;

  useLda = useLdaA;
  bitMode = dataType == "bit";
  byteMode = dataType == "byte";
  buildLayout();

  if (useLda) {
    // A name of 30 or more characters is used as it stands; a shorter one gets dataFolder in
    // front. No separator is added here or in readScoreMaps, so dataFolder has to end with one.
    const std::string name = ldaFile.size() >= 30 ? ldaFile : dataFolder + ldaFile;
    auto projector = std::make_shared<CVfaDescription>();
    // An empty string means success. The failure below is thrown as a character pointer, which a
    // handler for std::exception does not catch.
    const std::string error = projector->readSubspaceData(name, 5);
    if (!error.empty()) {
      std::cerr << error;
      throw "Can't open data file in Nemb Factory!!\n";
    }
    ldaProjector = projector;
  }
  if (!dataFolder.empty()) readScoreMaps(dataFolder);
  if (selectorFolder != "none") adaptation.readAll(dataFolder + selectorFolder);
}

// Score maps and projector are shared with the source, which works because later loads swap in new
// objects instead of changing the shared ones. The preprocessor is made afresh: the lock guards it
// per engine, so two engines with separate locks must not use the same one.
FaceHGM::FaceHGM(const FaceHGM& other)
    : adaptation(other.adaptation),
      nodePyramid(other.nodePyramid),
      gabor(other.gabor),
      ldaProjector(other.ldaProjector),
      scoreMapLda(other.scoreMapLda),
      scoreMapHgm(other.scoreMapHgm),
      scoreMapHgmFloat(other.scoreMapHgmFloat),
      scoreMapHgmFloatRea(other.scoreMapHgmFloatRea),
      useLda(other.useLda),
      bitMode(other.bitMode),
      byteMode(other.byteMode),
      rearrangeIndex(other.rearrangeIndex),
      pointsPerLevel(other.pointsPerLevel),
      preprocessor(makePreprocessor()),
      preprocessLock(std::make_unique<std::mutex>()) {}

// Copying first means that a failure during the copy leaves this engine untouched. The
// preprocessor and its lock are not assigned; the target keeps its own pair.
FaceHGM& FaceHGM::operator=(const FaceHGM& other) {
  if (this != &other) {
    FaceHGM copy(other);
    adaptation = copy.adaptation;
    nodePyramid = copy.nodePyramid;
    gabor = copy.gabor;
    ldaProjector = copy.ldaProjector;
    scoreMapLda = copy.scoreMapLda;
    scoreMapHgm = copy.scoreMapHgm;
    scoreMapHgmFloat = copy.scoreMapHgmFloat;
    scoreMapHgmFloatRea = copy.scoreMapHgmFloatRea;
    useLda = copy.useLda;
    bitMode = copy.bitMode;
    byteMode = copy.byteMode;
    rearrangeIndex = copy.rearrangeIndex;
    pointsPerLevel = copy.pointsPerLevel;
  }
  return *this;
}

FaceHGM::~FaceHGM() = default;

void FaceHGM::readScoreMaps(const std::string& dataFolder) {
  // All four are read before any is replaced.
  auto hgmFloat = readScoreMap(dataFolder + "mapHGMFloat.dat");
  auto hgmFloatRea = readScoreMap(dataFolder + "mapHGMFloatRea.dat");
  auto hgm = readScoreMap(dataFolder + "mapHGM.dat");
  auto lda = readScoreMap(dataFolder + "mapLDA.dat");
  scoreMapHgmFloat = hgmFloat;
  scoreMapHgmFloatRea = hgmFloatRea;
  scoreMapHgm = hgm;
  scoreMapLda = lda;
}

// These four sizes are bytes and describe the same 15360 values: four bytes each as floats
// (61440), one each as bytes (15360), one bit each as bits (1920). LDA adds 1500, which byte mode
// counts inside its own size: 15360 + 1500 = 16860.
int FaceHGM::getFloatTemplateSize() const { return bitMode || byteMode ? 0 : 61440; }
int FaceHGM::getByteTemplateSize() const { return byteMode ? (useLda ? 16860 : 15360) : 0; }
int FaceHGM::getBitTemplateSize() const { return bitMode ? 1920 : 0; }
int FaceHGM::getLDATemplateSize() const { return useLda && !byteMode ? 1500 : 0; }

int FaceHGM::getJetSize() const {
  int points = 0;
  for (int p : pointsPerLevel) points += p;
  return points * directionsC;
}

void FaceHGM::readWhiteningMatrix(const std::string& file) { adaptation.read(file); }
void FaceHGM::readWhiteningMatrixAll(const std::string& folder) { adaptation.readAll(folder); }

// Works on a new projector and swaps the pointer at the end, so engines copied from this one keep
// the subspace they had.
void FaceHGM::initLDAFactory(const std::string& file, int) {
  auto projector = std::make_shared<CVfaDescription>();
  // Always true: a subspace in memory is always taken.
  if (ldaProjector) std::ignore = projector->setSubspace(ldaProjector->lfaMeans, ldaProjector->lfaMatrices);
  // The reader's text for an unopenable file is dropped, as callers expect;
  // the loaded subspace then stays.
  std::ignore = projector->readSubspaceData(file, 5);
  ldaProjector = projector;
}

// On success the caller owns blob and releases it with delete[]; size is its length in bytes. The
// image must already have the engine's fixed size, since getTemplate throws on others.
void FaceHGM::createTemplate(const wtimg::Image* image, const wtimg::FacialFeaturePoints*, int algorithm,
                             unsigned char*& blob, unsigned& size) {
  std::unique_ptr<wtimg::Image> grey;
  const wtimg::Image* source = image;
  if (image->type() == wtimg::colorImage) {
    grey.reset(image->convertToGray(0.3f, 0.585f, 0.115f));
    source = grey.get();
  } else if (image->type() != wtimg::byteImage) {
    // Named, placed and numbered as callers and logs know it.
    kqxcp::throwError("Cannot create HgmPyr template, image type not supported.", nullptr,
                      {.function = "FaceHGM::createTemplate", .source = "FaceHGM/src/FaceHGM", .line = 742});
  }
  const BImage<unsigned char> pixels(source->bytePixelPtr(), int(source->width()), int(source->height()));
  FaceHGMTemplate t = getTemplate(pixels);
  // Raw output needs the Gabor features alone, so the adaptation is skipped for it.
  if (algorithm != hgmPyrRawC) adapt(t);
  std::vector<unsigned char> out;
  const auto take = [&out](const void* data, int64_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    out.assign(p, p + bytes);
  };
  switch (algorithm) {
    case hgmPyrC:
      out.resize(size_t(t.getSize(this)));
      t.getData(this, out.data());
      break;
    case hgmPyrRawC: take(t.rawFeatures.data(), int64_t{t.rawFeatures.length()} * 4); break;
    case hgmPyrByteC: take(t.byteTemplate.data(), t.byteTemplate.length()); break;
    case hgmPyrFloatC: take(t.floatTemplate.data(), int64_t{t.floatTemplate.length()} * 4); break;
    case hgmPyrBitC: take(t.bitTemplate.data(), t.bitTemplate.length()); break;
    case l3NembC: take(t.ldaTemplate.data(), t.ldaTemplate.length()); break;
    // An unknown algorithm leaves blob and size as the caller set them, so callers should
    // initialise both.
    default: return;
  }
  blob = new unsigned char[out.size()];
  if (!out.empty()) std::memcpy(blob, out.data(), out.size());
  size = static_cast<unsigned>(out.size());
}

}  // namespace RD
