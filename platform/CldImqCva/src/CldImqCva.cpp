#include "CldImqCva/CldImqCva.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <new>

// The handle is the address of a session; only addresses in the open table
// are ever dereferenced.
struct CldImqCvaSession {
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::array<std::int32_t, CLDIMQCVA_PARAMETER_COUNT> parameters{};
};

namespace {

enum Parameter : std::size_t {
  colsP = 0,
  rowsP = 1,
  contrastMinP = 4,
  lightPercentP = 5,
  platenMeanP = 7,
  darkMeanP = 8,
  smearContrastP = 9,
};

constexpr std::int64_t whiteC = 255;

class OpenSessions {
public:
  CldImqCvaHandle add(std::unique_ptr<CldImqCvaSession> sessionA) {
    const std::lock_guard<std::mutex> lock(mutexM);
    CldImqCvaHandle handle = sessionA.get();
    sessionsM.emplace(handle, std::move(sessionA));
    return handle;
  }

  bool remove(CldImqCvaHandle handleA) {
    const std::lock_guard<std::mutex> lock(mutexM);
    return sessionsM.erase(handleA) == 1;
  }

  bool copy(CldImqCvaHandle handleA, CldImqCvaSession& outA) const {
    const std::lock_guard<std::mutex> lock(mutexM);
    const auto found = sessionsM.find(handleA);
    if (found == sessionsM.end()) return false;
    outA = *found->second;
    return true;
  }

private:
  mutable std::mutex mutexM;
  std::map<CldImqCvaHandle, std::unique_ptr<CldImqCvaSession>> sessionsM;
};

// The library's one table of open handles, as its callers' handles require.
OpenSessions& openSessions() {
  static OpenSessions sessions;
  return sessions;
}

bool greyLevel(std::int32_t valueA) { return valueA >= 0 && valueA <= whiteC; }

std::uint16_t checkParameters(std::int32_t heightA, std::int32_t widthA, const std::int32_t* pA) {
  if (pA[colsP] < 1 || pA[colsP] > widthA || pA[rowsP] < 1 || pA[rowsP] > heightA) return CLDIMQCVA_BAD_GRID;
  if (!greyLevel(pA[contrastMinP]) || !greyLevel(pA[darkMeanP]) || !greyLevel(pA[platenMeanP]) ||
      !greyLevel(pA[smearContrastP]) || pA[lightPercentP] < 0 || pA[lightPercentP] > 100)
    return CLDIMQCVA_BAD_PARAMETER;
  return CLDIMQCVA_OK;
}

struct BlockCounts {
  std::int64_t blocks = 0, contact = 0, good = 0, dark = 0, light = 0, smear = 0;
};

// Sum and sum of squares of one block.
struct BlockSums {
  std::int64_t count = 0, sum = 0, squares = 0;
};

BlockSums sumsOf(const std::uint8_t* pixelsA, std::int32_t widthA, std::int32_t leftA, std::int32_t topA,
                 std::int32_t blockWidthA, std::int32_t blockHeightA) {
  BlockSums sums;
  for (std::int32_t y = topA; y < topA + blockHeightA; ++y) {
    const std::uint8_t* row = pixelsA + std::size_t(y) * std::size_t(widthA);
    for (std::int32_t x = leftA; x < leftA + blockWidthA; ++x) {
      sums.sum += row[x];
      sums.squares += std::int64_t(row[x]) * row[x];
    }
  }
  sums.count = std::int64_t(blockWidthA) * blockHeightA;
  return sums;
}

void classify(const BlockSums& sA, const CldImqCvaSession& settingsA, BlockCounts& countsA) {
  const auto& p = settingsA.parameters;
  using Wide = __int128;
  const Wide n = sA.count;
  // m >= L  <=>  sum >= L n;  s >= c  <=>  n squares - sum^2 >= c^2 n^2.
  const Wide spread = n * sA.squares - Wide(sA.sum) * sA.sum;
  auto contrastAtLeast = [&](std::int32_t cA) { return spread >= Wide(cA) * cA * n * n; };
  ++countsA.blocks;
  if (sA.sum >= p[platenMeanP] * n || !contrastAtLeast(p[contrastMinP])) return;
  ++countsA.contact;
  const bool dark = sA.sum < p[darkMeanP] * n;
  const bool light = Wide(sA.sum) * 100 > Wide(p[lightPercentP]) * whiteC * n;
  const bool smear = !contrastAtLeast(p[smearContrastP]);
  countsA.dark += dark;
  countsA.light += light;
  countsA.smear += smear;
  countsA.good += !(dark || light || smear);
}

std::int32_t percent(std::int64_t partA, std::int64_t wholeA) {
  if (wholeA == 0) return 0;
  return std::int32_t((200 * partA + wholeA) / (2 * wholeA));
}

void measure(const std::uint8_t* pixelsA, const CldImqCvaSession& settingsA, std::int32_t* resultsA) {
  const std::int32_t cols = settingsA.parameters[colsP], rows = settingsA.parameters[rowsP];
  const std::int32_t blockWidth = settingsA.width / cols, blockHeight = settingsA.height / rows;
  BlockCounts counts;
  for (std::int32_t row = 0; row < rows; ++row)
    for (std::int32_t col = 0; col < cols; ++col)
      classify(sumsOf(pixelsA, settingsA.width, col * blockWidth, row * blockHeight, blockWidth, blockHeight),
               settingsA, counts);
  resultsA[0] = percent(counts.contact, counts.blocks);
  resultsA[1] = percent(counts.good, counts.contact);
  resultsA[2] = percent(counts.dark, counts.contact);
  resultsA[3] = percent(counts.light, counts.contact);
  resultsA[4] = percent(counts.smear, counts.contact);
}

}  // namespace

extern "C" {

std::uint16_t CldImqCvaOpen(std::int32_t heightA, std::int32_t widthA, const std::int32_t* parametersA,
                            CldImqCvaHandle* handleA) {
  if (handleA == nullptr) return CLDIMQCVA_NULL_ARGUMENT;
  *handleA = nullptr;
  if (parametersA == nullptr) return CLDIMQCVA_NULL_ARGUMENT;
  if (heightA < 1 || widthA < 1 || heightA > CLDIMQCVA_MAX_SIDE || widthA > CLDIMQCVA_MAX_SIDE) return CLDIMQCVA_BAD_SIZE;
  if (const std::uint16_t code = checkParameters(heightA, widthA, parametersA); code != CLDIMQCVA_OK) return code;
  try {
    auto session = std::make_unique<CldImqCvaSession>();
    session->height = heightA;
    session->width = widthA;
    for (std::size_t i = 0; i < session->parameters.size(); ++i) session->parameters[i] = parametersA[i];
    *handleA = openSessions().add(std::move(session));
    return CLDIMQCVA_OK;
  } catch (const std::bad_alloc&) {
    return CLDIMQCVA_NO_MEMORY;
  } catch (...) {
    return CLDIMQCVA_INTERNAL;
  }
}

std::uint16_t CldImqCvaClose(CldImqCvaHandle handleA) {
  if (handleA == nullptr) return CLDIMQCVA_NULL_ARGUMENT;
  try {
    return openSessions().remove(handleA) ? CLDIMQCVA_OK : CLDIMQCVA_BAD_HANDLE;
  } catch (...) {
    return CLDIMQCVA_INTERNAL;
  }
}

std::uint16_t CldImqCvaRun(const std::uint8_t* pixelsA, std::int32_t formatA, std::int32_t heightA,
                           std::int32_t widthA, std::int32_t flagsA, std::int32_t* resultsA,
                           CldImqCvaHandle handleA) {
  if (pixelsA == nullptr || resultsA == nullptr || handleA == nullptr) return CLDIMQCVA_NULL_ARGUMENT;
  try {
    CldImqCvaSession settings;
    if (!openSessions().copy(handleA, settings)) return CLDIMQCVA_BAD_HANDLE;
    if (heightA != settings.height || widthA != settings.width) return CLDIMQCVA_SIZE_MISMATCH;
    if (formatA != 0 || flagsA != 0) return CLDIMQCVA_UNSUPPORTED;
    measure(pixelsA, settings, resultsA);
    return CLDIMQCVA_OK;
  } catch (...) {
    return CLDIMQCVA_INTERNAL;
  }
}

}  // extern "C"
