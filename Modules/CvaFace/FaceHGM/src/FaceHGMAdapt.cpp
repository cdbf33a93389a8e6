/*
 * Derives the compact template forms from raw features. Both adapt overloads start with
 * adaptation.adapt; one fills the parts of a FaceHGMTemplate, the other returns a single form as a
 * new blob. The float, byte and bit forms come from the clamped, normalised vector, while the LDA
 * form is projected from the adapted vector before clamping. Float and byte blobs keep the adapted
 * order, whereas the template's float part and both bit forms use the rearranged order.
 */
#include "FaceHGM/FaceHGM.h"

#include "rd/BError.h"
#include "recognition/SubspaceProjection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace RD {

namespace {

// The template scale maps 0.24 to 127 and the blob scale maps 0.1 to 127, so bytes from the two
// adapt overloads are not on a common scale.
constexpr float templateQuantC = 127.0f / 0.24f;
constexpr float blobQuantC = 1270.0f;

// The caller owns the buffer and frees it with delete[], also when bytes is 0.
void giveBlob(const void* data, int64_t bytes, unsigned char*& blob, unsigned& size) {
  blob = new unsigned char[size_t(bytes)];
  if (bytes > 0) std::memcpy(blob, data, size_t(bytes));
  size = static_cast<unsigned>(bytes);
}

}  // namespace

// Limits the pull of single large values, then scales to length 1: (0.3, 0.1) becomes (0.1, 0.1)
// and then (0.707, 0.707). Results can therefore exceed 0.1. A zero vector stays zero.
BVector<float> clampAndNormalize(const BVector<float>& v) {
  BVector<float> out(v.length());
  for (int i = 0; i < v.length(); ++i) out.at(i) = std::clamp(v[i], -0.1f, 0.1f);
  const float length = std::sqrt(out * out);
  if (length > 0.0f) out.scale(1.0f / length);
  return out;
}

BVector<signed char> quantizeBytes(const BVector<float>& v, float q) {
  BVector<signed char> out(v.length());
  for (int i = 0; i < v.length(); ++i) {
    // Rounds to the nearest integer: with templateQuantC, 0.1 gives 52.9 and so 53, while 0.3
    // gives 158.75 and ends at 127.
    const float r = std::floor(v[i] * q + 0.5f);
    // Saturated: the low 8 bits would turn 128 into -128.
    out.at(i) = static_cast<signed char>(std::isnan(r) ? 0.0f : std::clamp(r, -128.0f, 127.0f));
  }
  return out;
}

BVector<float> FaceHGM::rearrange(const BVector<float>& adapted) const {
  if (adapted.length() != static_cast<int>(rearrangeIndex.size()))
    throwText("Adapted vector of %d values, %d expected, in FaceHGM::rearrange\n", adapted.length(),
              static_cast<int>(rearrangeIndex.size()));
  BVector<float> out(adapted.length());
  for (size_t i = 0; i < rearrangeIndex.size(); ++i) out.at(int(i)) = adapted[rearrangeIndex[i]];
  return out;
}

BVector<unsigned char> FaceHGM::bitForm(const BVector<float>& adapted) const {
  const BVector<float> r = rearrange(clampAndNormalize(adapted));
  const BVector<unsigned char> packed = packSignBits(r.data(), r.length());
  // Rounds the byte count up to a multiple of 16: 1920 stays 1920, 1922 becomes 1936, with zeros
  // in the added bytes.
  BVector<unsigned char> out((packed.length() + 15) / 16 * 16);
  out.fill(0);
  std::copy_n(packed.data(), packed.length(), out.data());
  return out;
}

BVector<signed char> FaceHGM::ldaPart(const BVector<float>& adapted, float x, bool pack, int sizeLimit) const {
  // Only the first half goes in, the one ordered node by node; the second half is ordered by level
  // and direction.
  return ldaProjector->project(BVector<float>(adapted.data(), adapted.length() / 2), x, pack, sizeLimit);
}

void FaceHGM::adapt(FaceHGMTemplate& t) {
  const BVector<float> a = adaptation.adapt(t.rawFeatures);
  const BVector<float> normalized = clampAndNormalize(a);
  // Working on a copy leaves t unchanged if a later step throws. The LDA part has to exist before
  // it is appended to the bytes, and the float part before its signs are packed.
  FaceHGMTemplate result = t;
  if (useLda) result.ldaTemplate = ldaPart(a, byteMode ? 0.5f : 0.2f, false, 0);
  result.byteTemplate = quantizeBytes(normalized, templateQuantC);
  if (useLda) result.byteTemplate = result.byteTemplate.append(result.ldaTemplate);
  result.floatTemplate = rearrange(normalized);
  result.setBitTemplates();
  t = result;
}

void FaceHGM::adapt(const float* features, int count, int algorithm, unsigned char*& blob, unsigned& size) {
  // This range test relies on the numeric order of the algorithm constants. Outside it, blob and
  // size are not touched.
  if (algorithm < hgmPyrByteC || algorithm > l2NembC) return;
  const BVector<float> a = adaptation.adapt(BVector<float>(features, count));
  switch (algorithm) {
    case hgmPyrByteC: {
      const BVector<signed char> q = quantizeBytes(clampAndNormalize(a), blobQuantC);
      giveBlob(q.data(), q.length(), blob, size);
      break;
    }
    case hgmPyrFloatC: {
      const BVector<float> f = clampAndNormalize(a);
      giveBlob(f.data(), int64_t{f.length()} * 4, blob, size);
      break;
    }
    case hgmPyrBitC: {
      const BVector<unsigned char> bits = bitForm(a);
      giveBlob(bits.data(), bits.length(), blob, size);
      break;
    }
    default: createNembTemplate(a, algorithm, blob, size); break;
  }
}

void FaceHGM::adaptPreAllocated(const float* features, int count, int algorithm, unsigned char* buffer,
                                unsigned& size) {
  if (algorithm == hgmPyrByteC || algorithm == hgmPyrFloatC || (algorithm >= l3NembC && algorithm <= l2NembC))
    throw "Not Implemented\n";
  if (algorithm != hgmPyrBitC) return;
  const BVector<unsigned char> bits = bitForm(adaptation.adapt(BVector<float>(features, count)));
  // On entry size is the capacity of buffer, on return the bytes written. A buffer that is too
  // small throws before anything is written.
  if (size < unsigned(bits.length())) throw "Not Enough Memory\n";
  size = unsigned(bits.length());
  std::memcpy(buffer, bits.data(), size);
}

void FaceHGM::createNembTemplate(const BVector<float>& adapted, int algorithm, unsigned char*& blob,
                                 unsigned& size) const {
  const bool pack = algorithm == l1NembC || algorithm == l2NembC;
  const BVector<signed char> lda = ldaPart(adapted, 0.2f, pack, algorithm == l1NembC ? 400 : 0);
  giveBlob(lda.data(), lda.length(), blob, size);
}

}  // namespace RD
