#include "IlmSupport.h"

#include <cstring>
#include <exception>
#include <istream>

#include "core/Exception.h"
#include "core/Throw.h"
#include "core/Notification.h"

namespace wtilm::detail {

void raise(const std::string& textA, const char* sourceA, std::source_location whereA) {
  kqxcp::throwError(textA, nullptr, {.source = sourceA}, whereA);
}

void raise(const std::string& textA, const char* sourceA, const char* functionA, std::source_location whereA) {
  kqxcp::throwError(textA, nullptr, {.function = functionA, .source = sourceA}, whereA);
}

std::string caughtText(bool& unknownA) {
  unknownA = false;
  try {
    throw;
  } catch (const kqxcp::Exception& e) {
    return std::string("\n\nkqxcp::Exception caught!\n\n") + (e.getMessage() ? e.getMessage() : "");
  } catch (const std::exception& e) {
    return std::string("\n\nstd exception caught!\n\n") + e.what();
  } catch (int value) {
    return "\n\ninteger exception caught!\n\n" + std::to_string(value);
  } catch (...) {
    unknownA = true;
    return "\n\nunknown exception caught!\n";
  }
}

void logBetweenLines(const std::string& textA) {
  kqntc::error << "----------begin----------------------------------------------" << std::endl
               << textA << std::endl
               << "----------end----------------------------------------------" << std::endl
               << kqntc::notify;
}

void wrapped(const char* contextA, bool logUnknownA, bool logAllA, const std::function<void()>& bodyA,
             std::source_location whereA, const char* sourceA, const char* functionA) {
  std::string text;
  try {
    bodyA();
    return;
  } catch (...) {
    bool unknown = false;
    text = contextA + caughtText(unknown);
    if (logAllA || (logUnknownA && unknown)) logBetweenLines(text);
  }
  raise(text, sourceA, functionA, whereA);
}

std::int64_t bytesLeft(std::istream& inA) {
  const auto here = inA.tellg();
  if (here < 0) return -1;
  inA.seekg(0, std::ios::end);
  const auto end = inA.tellg();
  inA.seekg(here);
  return end < 0 ? -1 : std::int64_t(end - here);
}

void readBytes(std::istream& inA, char* dstA, std::size_t nA, const char* whatA) {
  inA.read(dstA, std::streamsize(nA));
  if (std::size_t(inA.gcount()) != nA) raise(std::string("model data file ends inside ") + whatA);
}

std::int32_t readInt32(std::istream& inA, const char* whatA) {
  unsigned char b[4];
  readBytes(inA, reinterpret_cast<char*>(b), 4, whatA);
  return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                      std::uint32_t(b[3]) << 24);
}

float readFloat(std::istream& inA, const char* whatA) {
  const std::int32_t bits = readInt32(inA, whatA);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void addScaled(wtmtx::Matrix& hA, const wtmtx::Matrix& blockA, float kA, wtmtx::Matrix* workA,
               std::source_location whereA) {
  const wtmtx::Roi& r = hA.roi();
  const auto fits = [&](const wtmtx::Matrix& mA, const wtmtx::Roi& roiA) {
    return std::uint64_t(roiA.x) + roiA.width <= mA.numberOfCols() &&
           std::uint64_t(roiA.y) + roiA.height <= mA.numberOfRows();
  };
  if (!fits(hA, r) || !fits(blockA, wtmtx::Roi(r.width, r.height)) ||
      (workA != nullptr && !fits(*workA, wtmtx::Roi(workA->roi().x, workA->roi().y, r.width, r.height))))
    raise("Hessian region " + std::to_string(r.width) + " x " + std::to_string(r.height) + " does not fit its block",
          sourceC, whereA);
  for (unsigned y = 0; y < r.height; ++y)
    for (unsigned x = 0; x < r.width; ++x) {
      const float v = blockA.value(x, y) * kA;
      if (workA != nullptr) workA->setValue(workA->roi().x + x, workA->roi().y + y, v);
      hA.setValue(r.x + x, r.y + y, hA.value(r.x + x, r.y + y) + v);
    }
}

void combineRows(const wtmtx::Matrix& paramsA, unsigned countA, const wtmtx::Matrix& modesA,
                 const wtmtx::Matrix* addA, wtmtx::Matrix& outA) {
  const unsigned cols = modesA.numberOfCols();
  if (countA > modesA.numberOfRows() || countA > paramsA.numberOfCols() ||
      (addA != nullptr && addA->numberOfCols() < cols))
    raise("parameters, modes and mean do not fit: " + std::to_string(countA) + " parameters of " +
              std::to_string(paramsA.numberOfCols()) + ", modes " + std::to_string(modesA.numberOfRows()) + " x " +
              std::to_string(cols));
  wtmtx::Matrix out(cols, 1);
  float* o = out.dataPtr();
  const float* p = paramsA.dataPtr();
  for (unsigned r = 0; r < countA; ++r) {
    const float* m = modesA.dataPtr() + std::size_t(r) * cols;
    for (unsigned c = 0; c < cols; ++c) o[c] += p[r] * m[c];
  }
  if (addA != nullptr)
    for (unsigned c = 0; c < cols; ++c) o[c] += addA->dataPtr()[c];
  outA = std::move(out);
}

void projectRows(const wtmtx::Matrix& vA, const wtmtx::Matrix* subA, const wtmtx::Matrix& modesA, unsigned countA,
                 wtmtx::Matrix& outA) {
  const unsigned cols = modesA.numberOfCols();
  if (countA > modesA.numberOfRows() || vA.numberOfCols() < cols || (subA != nullptr && subA->numberOfCols() < cols))
    raise("vector and modes do not fit: " + std::to_string(vA.numberOfCols()) + " values, modes " +
              std::to_string(modesA.numberOfRows()) + " x " + std::to_string(cols));
  wtmtx::Matrix out(countA, 1);
  for (unsigned r = 0; r < countA; ++r) {
    const float* m = modesA.dataPtr() + std::size_t(r) * cols;
    float sum = 0.0f;
    for (unsigned c = 0; c < cols; ++c) {
      const float d = subA != nullptr ? vA.dataPtr()[c] - subA->dataPtr()[c] : vA.dataPtr()[c];
      sum += d * m[c];
    }
    out.dataPtr()[r] = sum;
  }
  outA = std::move(out);
}

}  // namespace wtilm::detail
