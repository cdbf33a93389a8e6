/*
 * Compares a gallery image with a probe by searching for patches of the probe in it. The
 * constructor reads scales and patch rectangles and sets up the transform; setProbe turns the
 * patches into spectra stored in FmfData; verify multiplies them with the gallery spectrum and
 * takes the highest peak of each result as that patch's position and score. The best scale per
 * location then enters a final score built from how well the positions agree, or from the single
 * score if there is one location. Transforms and maps share member buffers, so one verifier must
 * not run two calls at once.
 */
#include "EGM/FmfVerifier.h"

#include "CvaImage/Image.h"
#include "Matrix/Matrix"
#include "ErrorFrame.h"
#include "core/Notification.h"
#include "platform/ipp/fft.h"
#include "platform/common/FloatingPointScope.h"
#include "platform/ipp/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>

namespace {

constexpr const char* verifierSourceC = "EGM/src/FmfVerifier";

std::ostringstream verifierText() {
  std::ostringstream text;
  // The classic locale keeps digit grouping and decimal commas of the global locale out of the
  // messages.
  text.imbue(std::locale::classic());
  return text;
}

// log2 of a power of two from 1 to 2^maxOrder, else -1.
int fftOrderOf(unsigned valueA) {
  // A power of two has a single bit set, so subtracting 1 clears it and the AND gives zero.
  if (valueA == 0 || (valueA & (valueA - 1)) != 0) return -1;
  int exponent = 0;
  // frexp returns a fraction from 0.5 up to 1, so 8 is 0.5 * 2^4 and the order is exponent - 1 =
  // 3.
  std::frexp(double(valueA), &exponent);
  return exponent - 1 <= platform::ipp::Fft2D::kMaxOrder ? exponent - 1 : -1;
}

// Scales this close to 1 copy the pixels directly instead of resizing them. checkPatchInside and
// createPatch must decide this alike.
bool scaleNearOne(float scaleA) { return std::fabs(scaleA - 1.0f) < 0.01f; }

// Height of the strip a scaled patch is resized from: even, 0 or less when
// the scale leaves nothing to resize.
std::int64_t scaledStripHeight(unsigned heightA, float scaleA) {
  // Adding 1 before cutting to an even number rounds to a near even height: 20 rows at 1.25 give
  // 26, 20 at 1.15 give 24. The two tests keep the cast to an integer within its range; NaN takes
  // the first exit.
  const float t = float(heightA) * scaleA + 1.0f;
  if (!(t < 4.0e9f)) return std::numeric_limits<std::int64_t>::max();
  if (!(t > 0.0f)) return 0;
  return 2 * (std::int64_t(t) / 2);
}

// The conversion to float comes before the multiplication, so large offsets do not overflow int.
float vectorLength(int dxA, int dyA) { return std::sqrt(float(dxA) * float(dxA) + float(dyA) * float(dyA)); }

}  // namespace

namespace kqegm {

// Copies the image but not the spectra, so setProbe has to prepare the copy itself.
FmfData::FmfData(const FmfData& otherA) : imageM(otherA.imageM ? otherA.imageM->deepCopy() : nullptr) {}

FmfData& FmfData::operator=(const FmfData& otherA) {
  if (this != &otherA) imageM.reset(otherA.imageM ? otherA.imageM->deepCopy() : nullptr);
  return *this;
}

FmfData::~FmfData() = default;

void FmfData::setData(wtimg::Image* imageA) {
  // Takes ownership of the image. Resetting to the pointer already held would delete the image and
  // keep a dangling pointer.
  if (imageA != imageM.get()) imageM.reset(imageA);
}

void FmfData::destroyMatchingData() {
  matchingDataM.clear();
  squareFFTM.clear();
}

FMFVerifier::FMFVerifier(unsigned workingWidthA, unsigned workingHeightA, const std::string& patchFileA,
                         const std::string& scaleFileA, bool useSquareFFTA, bool debugA, bool countConsistentPairsA,
                         float maxShiftA, float shiftToleranceA, float maxRelativeDeviationA)
    : widthM(workingWidthA),
      heightM(workingHeightA),
      debugM(debugA),
      useSquareFFTM(useSquareFFTA),
      countConsistentPairsM(countConsistentPairsA),
      maxShiftM(maxShiftA),
      shiftToleranceM(shiftToleranceA),
      maxRelativeDeviationM(maxRelativeDeviationA) {
  // The verifier's work reads denormals as zero and flushes them to zero; the
  // caller's thread keeps its own state.
  const platform::fp::FloatingPointScope flushing(platform::fp::flushingStateC);
  const int orderX = fftOrderOf(widthM), orderY = fftOrderOf(heightM);
  if (orderX < 0 || orderY < 0) {
    std::ostringstream text = verifierText();
    text << "FMFVerifier: the working size must be a power of two from 1 to "
         << (1u << platform::ipp::Fft2D::kMaxOrder) << " in each direction: " << widthM << " x " << heightM;
    kqegm::throwError(text.str(), nullptr);
  }
  std::unique_ptr<platform::ipp::Fft2D> plan;
  const platform::ipp::IppStatus status =
      platform::ipp::Fft2D::Create(orderX, orderY, platform::ipp::FftScaling::kInverseByN, &plan);
  if (status != platform::ipp::kOk)
    kqegm::throwError(std::string("FMFVerifier: transform not created: ") + platform::ipp::StatusText(status), nullptr);
  fftM = std::move(plan);
  const std::size_t n = std::size_t(widthM) * heightM;
  galleryFFTM.resize(n);
  gallerySquareFFTM.resize(n);
  inverseM.resize(n);
  inputM.resize(n);
  floatImageM.resize(n);
  // The scales must be read first, because readPatches expands each patch to one entry per scale.
  readScales(scaleFileA);
  readPatches(patchFileA);
}

FMFVerifier::FMFVerifier(const FMFVerifier& otherA) = default;
FMFVerifier& FMFVerifier::operator=(const FMFVerifier& otherA) = default;
FMFVerifier::~FMFVerifier() = default;

void FMFVerifier::readScales(const std::string& scaleFileA) {
  wtmtx::Matrix scales;
  scales.read(scaleFileA);
  scaleCountM = scales.height();
  scalesM.resize(scaleCountM);
  // One scale per matrix row; value takes the column first, then the row.
  for (unsigned j = 0; j < scaleCountM; ++j) scalesM[j] = scales.value(0, j);
}

void FMFVerifier::readPatches(const std::string& patchFileA) {
  wtmtx::Matrix patches;
  patches.read(patchFileA);
  const unsigned count = patches.height();
  // Multiplied in 64 bits so that the limit test sees the true product. Zero is refused because
  // later code takes remainders by scaleCountM and reads patchRoisM[0].
  const std::uint64_t entries = std::uint64_t(count) * scaleCountM;
  if (entries == 0 || entries > 0x7FFFFFFFu) {
    std::ostringstream text = verifierText();
    text << "FMFVerifier: " << count << " patches (" << patchFileA << ") at " << scaleCountM
         << " scales give no usable number of patch entries";
    kqegm::throwError(text.str(), nullptr);
  }
  // From here on patchCountM counts entries, not patches: 3 patches at 4 scales give 12, and patch
  // 2 at scale 1 is entry 2 * 4 + 1 = 9.
  patchCountM = unsigned(entries);
  patchRoisM.resize(patchCountM);
  probePositionsM.resize(patchCountM);
  galleryPositionsM.resize(patchCountM);
  scoresM.assign(patchCountM, 0.0f);
  for (unsigned i = 0; i < count; ++i) {
    int values[4];
    for (unsigned column = 0; column < 4; ++column) {
      const float value = patches.value(column, i);
      // The bounds are the largest floats below 2^31 in size. The test comes before the cast,
      // which is undefined outside the range of int, and its negated form refuses NaN as well.
      if (!(value > -2147483520.0f && value < 2147483520.0f)) {
        std::ostringstream text = verifierText();
        text << "FMFVerifier: patch " << i << " of " << patchFileA << ": value " << value << " in column " << column
             << " is no integer position or size";
        kqegm::throwError(text.str(), nullptr);
      }
      values[column] = int(value);
    }
    PatchRoi roi;
    roi.x = values[0];
    roi.y = values[1];
    // At least 2 x 2 pixels, since createPatch divides by the pixel count minus one.
    roi.width = unsigned(std::max(values[2], 2));
    roi.height = unsigned(std::max(values[3], 2));
    for (unsigned j = 0; j < scaleCountM; ++j) {
      checkPatchInside(i, roi, scalesM[j]);
      const unsigned e = i * scaleCountM + j;
      // The same rectangle is stored for each scale; the scale takes effect in createPatch.
      patchRoisM[e] = roi;
      probePositionsM[e] = {roi.x, roi.y};
    }
  }
}

// A patch must lie inside the probe, a scaled one with the strip it is resized from.
void FMFVerifier::checkPatchInside(unsigned indexA, const PatchRoi& roiA, float scaleA) const {
  std::int64_t top = roiA.y, height = roiA.height;
  bool inside = std::isfinite(scaleA);
  if (inside && !scaleNearOne(scaleA)) {
    // The strip grows or shrinks around the middle of the patch, in height alone. A patch at y =
    // 50 with 20 rows and scale 1.25 needs 26 rows from 47 to 72. createPatch uses the same
    // formula and relies on this check.
    height = scaledStripHeight(roiA.height, scaleA);
    top = roiA.y - (height - std::int64_t(roiA.height)) / 2;
    inside = height > 0;
  }
  // The sums are formed in 64 bits, so a position near the limit of int cannot wrap and pass.
  inside = inside && roiA.x >= 0 && std::int64_t(roiA.x) + roiA.width <= widthM && top >= 0 &&
           top + height <= std::int64_t(heightM);
  if (inside) return;
  std::ostringstream text = verifierText();
  text << "FMFVerifier: patch " << indexA << " (x " << roiA.x << ", y " << roiA.y << ", " << roiA.width << " x "
       << roiA.height << ") at scale " << scaleA << " leaves the " << widthM << " x " << heightM << " probe image";
  kqegm::throwError(text.str(), nullptr);
}

void FMFVerifier::checkImage(const wtimg::Image* imageA, const std::string& whatA) const {
  std::ostringstream text = verifierText();
  // Null must be tested first, because the later branches read from the image; the final else is
  // the way out for a fitting one.
  if (imageA == nullptr)
    text << "no image";
  else if (imageA->width() != widthM)
    text << "Image width != workingWidth : " << imageA->width() << ", " << widthM;
  else if (imageA->height() != heightM)
    text << "Image height != workingWidth : " << imageA->height() << ", " << heightM;
  else if (imageA->type() != wtimg::byteImage)
    text << "Image type is not byteImageC : " << int(imageA->type());
  else if (imageA->channelSequence() != wtimg::channelSequenceGray)
    text << "Image channelSequence is channelSequenceGrayC : " << int(imageA->channelSequence());
  else
    return;
  // Placed as callers and logs know it.
  kqegm::throwError("Check " + whatA + text.str(), nullptr, {.source = verifierSourceC, .line = 1312});
}

void FMFVerifier::checkMatchingData(const std::vector<FmfSpectrum>& matchingDataA,
                                    const std::vector<FmfSpectrum>& squareFFTA) const {
  // Two entries share a spectrum, so 5 entries need 3. Of the support spectra just the first is
  // tested, as verify uses no other.
  const std::size_t needed = (std::size_t(patchCountM) + 1) / 2, size = std::size_t(widthM) * heightM;
  bool complete = matchingDataA.size() >= needed && (!useSquareFFTM || !squareFFTA.empty());
  // The counts are tested before the spectra are indexed, and complete ends the loop at the first
  // wrong size.
  for (std::size_t k = 0; complete && k < needed; ++k) complete = matchingDataA[k].size() == size;
  complete = complete && (!useSquareFFTM || squareFFTA[0].size() == size);
  if (complete) return;
  std::ostringstream text = verifierText();
  text << "FMFVerifier::verify(): the probe is not prepared for this verifier: " << matchingDataA.size()
       << " patch spectra and " << squareFFTA.size() << " support spectra given, " << needed << " and "
       << (useSquareFFTM ? 1 : 0) << " of " << widthM << " x " << heightM << " values needed";
  kqegm::throwError(text.str(), nullptr);
}

void FMFVerifier::setProbe(FmfData* probeA) {
  // A probe that already has its spectra is left as it is. setData does not drop them, so after
  // changing the image destroyMatchingData must be called for them to be made again.
  if (probeA->hasMatchingData()) return;
  const platform::fp::FloatingPointScope flushing(platform::fp::flushingStateC);
  checkImage(probeA->data(), "probe image.");
  const std::size_t size = std::size_t(widthM) * heightM, pairs = (std::size_t(patchCountM) + 1) / 2;
  const unsigned char* pixels = probeA->data()->bytePixelPtr();
  // Built in locals and moved into the probe at the end, so a throw on the way does not leave it
  // half prepared.
  std::vector<FmfSpectrum> matching(pairs, FmfSpectrum(size)), supports;
  std::vector<float> a(size), b(size), supportA, supportB;
  if (useSquareFFTM) {
    supports.assign(pairs, FmfSpectrum(size));
    supportA.resize(size);
    supportB.resize(size);
  }
  // Entry e goes into the real part and e + 1 into the imaginary part, which saves half of the
  // transforms. The gallery image is real, so verify finds the two results apart again, in the
  // real and imaginary parts of the inverse. With an odd count the last entry has a zero imaginary
  // part.
  for (unsigned e = 0; e < patchCountM; e += 2) {
    createPatch(pixels, a.data(), patchRoisM[e], scalesM[e % scaleCountM]);
    if (useSquareFFTM) createSquareFFT(supportA.data(), patchRoisM[e]);
    const bool paired = e + 1 < patchCountM;
    if (paired) createPatch(pixels, b.data(), patchRoisM[e + 1], scalesM[(e + 1) % scaleCountM]);
    fftWholeImage(a.data(), paired ? b.data() : nullptr, matching[e / 2].data());
    if (!useSquareFFTM) continue;
    if (paired) createSquareFFT(supportB.data(), patchRoisM[e + 1]);
    fftWholeImage(supportA.data(), paired ? supportB.data() : nullptr, supports[e / 2].data());
  }
  probeA->matchingData() = std::move(matching);
  probeA->squareFFT() = std::move(supports);
}

void FMFVerifier::createPatch(const unsigned char* sourceA, float* destinationA, PatchRoi roiA,
                              float scaleA) const {
  // The patch fills a small part of the working area, and what the previous entry left in the
  // reused buffer must be gone.
  std::fill_n(destinationA, std::size_t(widthM) * heightM, 0.0f);
  const unsigned w = roiA.width, h = roiA.height, count = w * h;
  std::vector<std::uint8_t> patch(count);
  if (scaleNearOne(scaleA)) {
    for (unsigned row = 0; row < h; ++row)
      std::copy_n(sourceA + std::size_t(roiA.y + row) * widthM + roiA.x, w, &patch[std::size_t(row) * w]);
  } else {
    const int t = int(scaledStripHeight(h, scaleA));
    const int top = roiA.y - (t - int(h)) / 2;
    using namespace platform::ipp;
    // Takes t rows at full patch width and squeezes or stretches them to h rows: at scale 1.25, 26
    // rows become 20.
    const View<const std::uint8_t> strip{Packed(sourceA, int(widthM), int(heightM)), {roiA.x, top, int(w), t}};
    const IppStatus status = Resize(strip, Whole(Packed(patch.data(), int(w), int(h))), 1.0, double(h) / double(t),
                                    kCubic);
    if (status != kOk) kqegm::throwError(std::string("FMFVerifier: patch not resized: ") + StatusText(status), nullptr);
  }
  // Turned by 180 degrees, mean 0, sum of squares 1.
  std::vector<float> values(count);
  double sum = 0.0;
  // Reading the pixels backwards does the turn. It makes the product of spectra in verify a
  // correlation instead of a convolution.
  for (unsigned k = 0; k < count; ++k) sum += values[k] = float(patch[count - 1 - k]);
  const float mean = float(sum / count);
  double squares = 0.0;
  for (float& value : values) {
    value -= mean;
    squares += double(value) * value;
  }
  // Both factors count - 1 cancel, so the divisor is the root of the sum of squares. A flat patch
  // has deviation 0 and becomes zeros instead of dividing by zero.
  const float deviation = float(std::sqrt(squares / (count - 1)));
  const float divisor = deviation * std::sqrt(float(count - 1));
  for (float& value : values) value = deviation > 0.0f ? value / divisor : 0.0f;
  // Centred on the origin with wrap-around.
  const unsigned w2 = w / 2, h2 = h / 2;
  for (unsigned row = 0; row < h; ++row) {
    // Adding the height before subtracting keeps the unsigned value from wrapping below zero. For
    // 20 rows in a height of 128, row 0 goes to 118 and row 10 to 0.
    float* to = destinationA + std::size_t((row + heightM - h2) % heightM) * widthM;
    for (unsigned col = 0; col < w; ++col) to[(col + widthM - w2) % widthM] = values[std::size_t(row) * w + col];
  }
}

void FMFVerifier::createSquareFFT(float* destinationA, PatchRoi roiA) const {
  // Does no transform itself: it sets ones on exactly the cells that createPatch fills for this
  // rectangle, and setProbe transforms the result. Multiplied with a gallery spectrum it yields
  // sums over the area under the patch.
  std::fill_n(destinationA, std::size_t(widthM) * heightM, 0.0f);
  const unsigned w2 = roiA.width / 2, h2 = roiA.height / 2;
  for (unsigned row = 0; row < roiA.height; ++row) {
    float* to = destinationA + std::size_t((row + heightM - h2) % heightM) * widthM;
    for (unsigned col = 0; col < roiA.width; ++col) to[(col + widthM - w2) % widthM] = 1.0f;
  }
}

void FMFVerifier::convertToFloatImage(const unsigned char* sourceA, float* destinationA) const {
  const std::size_t size = std::size_t(widthM) * heightM;
  double sum = 0.0;
  for (std::size_t k = 0; k < size; ++k) sum += destinationA[k] = float(sourceA[k]);
  // Removing the mean keeps the overall brightness out of the correlation sums and keeps their
  // size small.
  const float mean = float(sum / double(size));
  for (std::size_t k = 0; k < size; ++k) destinationA[k] -= mean;
}

void FMFVerifier::fftWholeImage(const float* realA, const float* imaginaryA,
                                platform::ipp::Complex32f* destinationA) {
  // Packs the inputs into inputM, so the caller's arrays stay unchanged; a null second array
  // counts as zeros. The destination must already hold widthM * heightM values.
  for (std::size_t k = 0; k < inputM.size(); ++k) inputM[k] = {realA[k], imaginaryA ? imaginaryA[k] : 0.0f};
  const int step = int(widthM * sizeof(platform::ipp::Complex32f));
  const platform::ipp::IppStatus status = fftM->Forward(inputM.data(), step, destinationA, step);
  if (status != platform::ipp::kOk)
    kqegm::throwError(std::string("FMFVerifier: forward transform failed: ") + platform::ipp::StatusText(status),
                      nullptr);
}

void FMFVerifier::inverseOfProduct(const FmfSpectrum& aA, const FmfSpectrum& bA) {
  // Complex product value by value, with its inverse left in inverseM. The next call overwrites
  // that result, so it has to be used before then.
  for (std::size_t k = 0; k < inputM.size(); ++k)
    inputM[k] = {aA[k].re * bA[k].re - aA[k].im * bA[k].im, aA[k].re * bA[k].im + aA[k].im * bA[k].re};
  const int step = int(widthM * sizeof(platform::ipp::Complex32f));
  const platform::ipp::IppStatus status = fftM->Inverse(inputM.data(), step, inverseM.data(), step);
  if (status != platform::ipp::kOk)
    kqegm::throwError(std::string("FMFVerifier: inverse transform failed: ") + platform::ipp::StatusText(status),
                      nullptr);
}

// The first position of the largest value (NaN values are passed over).
float FMFVerifier::calclateMaxAndSetPoint(const float* mapA, wtimg::Point2DT<int>& positionA, unsigned widthA,
                                          unsigned heightA) const {
  // Comparisons with NaN are false, so such values do not win. If no value is above minus
  // infinity, the position comes from index 0 and the score stays minus infinity.
  float best = -std::numeric_limits<float>::infinity();
  std::size_t index = 0;
  for (std::size_t k = 0; k < std::size_t(widthM) * heightM; ++k)
    if (mapA[k] > best) best = mapA[k], index = k;
  // Turns the peak, which marks the middle of the patch, into its top left corner. For a width of
  // 20 a peak at 60 gives 60 + 1 - 10 = 51. The correlation is circular, so a peak at 3 gives -6,
  // which wraps to 122 for a width of 128.
  int x = int(index % widthM) + 1 - int((widthA + 1) / 2), y = int(index / widthM) + 1 - int((heightA + 1) / 2);
  if (x < 0) x += int(widthM);
  if (y < 0) y += int(heightM);
  positionA = {x, y};
  return best;
}

float FMFVerifier::verify(const wtimg::Image& galleryA, const std::vector<FmfSpectrum>& matchingDataA,
                          const std::vector<FmfSpectrum>& squareFFTA) {
  const platform::fp::FloatingPointScope flushing(platform::fp::flushingStateC);
  checkImage(&galleryA, "gallery image.");
  checkMatchingData(matchingDataA, squareFFTA);
  const std::size_t size = std::size_t(widthM) * heightM;
  convertToFloatImage(galleryA.bytePixelPtr(), floatImageM.data());
  fftWholeImage(floatImageM.data(), nullptr, galleryFFTM.data());
  if (useSquareFFTM) {
    // D: sqrt(n0) times the deviation of the gallery under the support of patch 0.
    localEnergyM.resize(size);
    // The squared deviation sum is the sum of squares minus the squared sum over n0: for pixels 1
    // and 3 it is 10 - 16 / 2 = 2. localEnergyM holds the squared gallery first, then the second
    // term, and finally the root.
    for (std::size_t k = 0; k < size; ++k) localEnergyM[k] = floatImageM[k] * floatImageM[k];
    fftWholeImage(localEnergyM.data(), nullptr, gallerySquareFFTM.data());
    const float n0 = float(patchRoisM[0].width * patchRoisM[0].height);
    inverseOfProduct(galleryFFTM, squareFFTA[0]);
    // Must be taken before the next inverseOfProduct replaces inverseM.
    for (std::size_t k = 0; k < size; ++k) localEnergyM[k] = inverseM[k].re * inverseM[k].re / n0;
    inverseOfProduct(gallerySquareFFTM, squareFFTA[0]);
    // Rounding can push a nearly flat area slightly below zero; the root is then NaN, which the
    // maximum search passes over.
    for (std::size_t k = 0; k < size; ++k) localEnergyM[k] = std::sqrt(inverseM[k].re - localEnergyM[k]);
  }
  galleryPositionsM = probePositionsM;
  // Reads one half of the paired result from inverseM. floatImageM can be overwritten with the
  // score map because the gallery's spectrum has already been taken from it.
  const auto score = [&](unsigned eA, bool imaginaryA) {
    for (std::size_t k = 0; k < size; ++k) {
      const float value = imaginaryA ? inverseM[k].im : inverseM[k].re;
      floatImageM[k] = useSquareFFTM ? value / localEnergyM[k] : value;
    }
    scoresM[eA] = calclateMaxAndSetPoint(floatImageM.data(), galleryPositionsM[eA], patchRoisM[eA].width,
                                         patchRoisM[eA].height);
    if (debugM)
      kqntc::debug << probePositionsM[eA].x << "," << probePositionsM[eA].y << "," << galleryPositionsM[eA].x << ","
                   << galleryPositionsM[eA].y << "," << scoresM[eA] << "\n";
  };
  for (unsigned e = 0; e < patchCountM; e += 2) {
    inverseOfProduct(galleryFFTM, matchingDataA[e / 2]);
    score(e, false);
    if (e + 1 < patchCountM) score(e + 1, true);
  }
  if (debugM) kqntc::debug << kqntc::notify;
  // Without the division by local energy the peaks are plain sums, so they are brought to a value
  // per pixel of the patch.
  if (!useSquareFFTM)
    for (unsigned e = 0; e < patchCountM; ++e) scoresM[e] /= float(patchRoisM[e].width * patchRoisM[e].height);

  return bestScaleScore();
}

// The score of the best scale of each patch location (the first of equal
// maxima): the one score itself, or the consistency of their positions.
float FMFVerifier::bestScaleScore() const {
  std::vector<wtimg::Point2DT<int>> probe, gallery;
  std::vector<float> scores;
  if (scaleCountM < 2) {
    probe = probePositionsM;
    gallery = galleryPositionsM;
    scores = scoresM;
  } else {
    for (unsigned i = 0; i < patchCountM / scaleCountM; ++i) {
      // Starting at 0 means that a location without a positive score falls back to scale 0.
      float best = 0.0f;
      unsigned bestScale = 0;
      for (unsigned j = 0; j < scaleCountM; ++j)
        if (best < scoresM[i * scaleCountM + j]) best = scoresM[i * scaleCountM + j], bestScale = j;
      const unsigned e = i * scaleCountM + bestScale;
      probe.push_back(probePositionsM[e]);
      gallery.push_back(galleryPositionsM[e]);
      scores.push_back(scoresM[e]);
    }
  }
  // One location has no partner to agree with, so its own score is the result.
  if (scores.size() == 1) return scores[0];
  return consistencyScore(probe, gallery, scores);
}

// Pairs of locations a < b < n - 1 whose displacements agree in probe and gallery.
float FMFVerifier::consistencyScore(const std::vector<wtimg::Point2DT<int>>& probeA,
                                    const std::vector<wtimg::Point2DT<int>>& galleryA,
                                    const std::vector<float>& scoresA) const {
  const int n = int(scoresA.size());
  float sum = 0.0f;
  // Two locations form no pair and give log10(1) = 0; four give the pairs (0,1), (0,2) and (1,2).
  for (int a = 0; a + 2 < n; ++a)
    for (int b = a + 1; b + 1 < n; ++b) {
      const int probeX = probeA[a].x - probeA[b].x, probeY = probeA[a].y - probeA[b].y;
      const int galleryX = galleryA[a].x - galleryA[b].x, galleryY = galleryA[a].y - galleryA[b].y;
      // The length of the sum is about twice the displacement when both agree, and serves as the
      // measure for the difference.
      const float difference = vectorLength(probeX - galleryX, probeY - galleryY);
      const float total = vectorLength(probeX + galleryX, probeY + galleryY);
      if (countConsistentPairsM) {
        // For displacements (30, 0) and (33, 0), r = 3 / 63.1 = 0.048 and the pair adds 0.952. The
        // 0.1 avoids a division by zero when both points coincide.
        const float r = difference / (total + 0.1f);
        if (r < 0.1f) sum += 1.0f - r;
        continue;
      }
      const float shiftA = vectorLength(probeA[a].x - galleryA[a].x, probeA[a].y - galleryA[a].y);
      const float shiftB = vectorLength(probeA[b].x - galleryA[b].x, probeA[b].y - galleryA[b].y);
      // A pair is dropped as soon as one of its patches moved by maxShiftM or more between probe
      // and gallery.
      if (!(maxShiftM > std::max(shiftA, shiftB))) continue;
      // Deviation beyond the tolerance, relative to the mean displacement: with the lengths above
      // and a tolerance of 1, q = 2 / 31.6 = 0.063. If this is below the limit, both scores are
      // added.
      const float q = (difference - shiftToleranceM) / (0.5f * total + 0.1f);
      if (maxRelativeDeviationM > q) sum += scoresA[a] + scoresA[b];
    }
  // Adding 1 makes an empty sum give 0; a sum of 9 gives 1.
  return std::log10(sum + 1.0f);
}

}  // namespace kqegm
