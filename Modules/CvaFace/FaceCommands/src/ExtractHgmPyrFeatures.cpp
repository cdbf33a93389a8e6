#include "FaceCommands/FeatureExtraction.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "Feature/SharedBuffer.h"
#include "Feature/Transform.h"
#include "core/Exception.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace kqcmd {

namespace {

constexpr const char* ownerNameC = "Command/src/ExtractHgmPyrFeatures";
// Bounds that keep a grid's sizes and its first reservation plausible.
constexpr std::int64_t maxGridCellsC = 65536;
constexpr int maxReserveFactorC = 1024;

// A grid file line's leading decimal integer (white space skipped, 0 when none).
int leadingInteger(const std::string& textA) { return detail::leadingInt(textA); }

bool skipped(const std::string& lineA) { return lineA.empty() || lineA[0] == '#' || lineA == "\r"; }

// The pieces of a line between its commas.
std::vector<std::string> commaPieces(const std::string& lineA) {
  std::vector<std::string> pieces;
  for (std::size_t from = 0;;) {
    const std::size_t comma = lineA.find(',', from);
    pieces.push_back(lineA.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return pieces;
}

}  // namespace

ExtractHgmPyrFeatures::~ExtractHgmPyrFeatures() {
  if (sharedBufferM != nullptr) sharedBufferM->unregisterOwner(ownerIdM);
}

std::span<const Attribute<ExtractHgmPyrFeatures>> ExtractHgmPyrFeatures::attributes() {
  static constexpr Attribute<ExtractHgmPyrFeatures> rowsC[] = {
      {"imageId", &ExtractHgmPyrFeatures::imageIdM},
      {"transformId", &ExtractHgmPyrFeatures::transformIdM},
      {"gridDefinitionFile", &ExtractHgmPyrFeatures::readGridDefinitionFile},
      {"featureVectorId", &ExtractHgmPyrFeatures::featureVectorIdM},
  };
  return rowsC;
}

void ExtractHgmPyrFeatures::readGridDefinitionFile(const char* valueA) {
  gridDefinitionFileM = dataM->stringToPath(valueA, errorM);
}

bool ExtractHgmPyrFeatures::readGrid() {
  std::ifstream in(gridDefinitionFileM, std::ios::binary);
  if (!in) {
    errorM += "Cannot open file: '" + gridDefinitionFileM + "'.\n";
    return false;
  }
  std::string line;
  int header[3] = {0, 0, 0};
  for (int& value : header) {
    bool found = false;
    while (std::getline(in, line)) {
      if (skipped(line)) continue;
      value = leadingInteger(line);
      found = true;
      break;
    }
    if (!found) {
      errorM += "Invalid file grid definition file: \"" + gridDefinitionFileM + "\"\n";
      return false;
    }
  }
  rowsM = header[0];
  columnsM = header[1];
  reserveFactorM = header[2];
  if (rowsM < 0 || columnsM < 0 || std::int64_t(rowsM) * columnsM > maxGridCellsC || reserveFactorM < 0 ||
      reserveFactorM > maxReserveFactorC) {
    errorM += "grid of file: '" + gridDefinitionFileM + "' too large or negative: rows " + std::to_string(rowsM) +
              ", columns " + std::to_string(columnsM) + ", reserve factor " + std::to_string(reserveFactorM) + ".\n";
    return false;
  }
  while (std::getline(in, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || skipped(line.substr(start))) continue;
    const std::string entryLine = line.substr(start);
    const std::vector<std::string> pieces = commaPieces(entryLine);
    if (pieces.size() < 5) {
      errorM += "format of file: '" + gridDefinitionFileM + "' line:\n" + entryLine + "\ninvalid.\n";
      return false;
    }
    GridEntry entry;
    entry.first = leadingInteger(pieces[0]);
    entry.frequency = leadingInteger(pieces[1]);
    entry.third = leadingInteger(pieces[2]);
    entry.x = leadingInteger(pieces[3]);
    entry.y = leadingInteger(pieces[4]);
    if (entry.frequency < 0) {
      errorM += "format of file: '" + gridDefinitionFileM + "' line:\n" + entryLine + "\nnegative frequency.\n";
      return false;
    }
    if (entriesM.size() >= maxEntriesC) {
      errorM += "file: '" + gridDefinitionFileM + "' holds more than " + std::to_string(maxEntriesC) + " entries.\n";
      return false;
    }
    const auto [at, added] = pointIndexM.emplace(std::make_pair(entry.x, entry.y), gridPointsM.size());
    if (added) gridPointsM.emplace_back(entry.x, entry.y);
    entry.pointIndex = at->second;
    entriesM.push_back(entry);
  }
  return true;
}

void ExtractHgmPyrFeatures::initialised() {
  pointIndexM.clear();
  gridPointsM.clear();
  entriesM.clear();
  if (!gridDefinitionFileM.empty() && !readGrid()) {
    dataM->addErrorString(std::string("ExtractHgmPyrFeatures::init\n") + "\terror message    :\n" + errorM);
    errorM.clear();
    return;
  }
  kqegm::SharedBuffer* buffer = dataM->getSharedBuffer();
  if (sharedBufferM != nullptr) sharedBufferM->unregisterOwner(ownerIdM);
  ownerIdM = buffer->registerOwner(ownerNameC);
  sharedBufferM = buffer;
  const std::uint64_t points = gridPointsM.size();
  capacityM = std::size_t(points * std::uint64_t(reserveFactorM) * 40);
  sharedBufferM->resetAndReserve(capacityM);
  sharedBufferM->reserve(ownerIdM, points * std::uint64_t(reserveFactorM) * 10, &jetsM);
}

float ExtractHgmPyrFeatures::execute() {
  std::string text = "\ntransformId        : " + transformIdM + "\nimageId            : " + imageIdM +
                     "\ngridDefinitionFile : " + gridDefinitionFileM + "\nfeatureVectorId    : " + featureVectorIdM;
  try {
    return run();
  } catch (const kqxcp::Exception& e) {
    text += "\nkqxcp::Exception caught!\n" + detail::fullText(e);
  } catch (...) {
    text += "\nunknown exception caught!\n";
  }
  throwError(text, nullptr);
}

float ExtractHgmPyrFeatures::run() {
  kqfea::Transform* transform = dataM->getTransformById(transformIdM);
  if (featureVectorIdM.empty()) return 1.0f;
  CommandData::FeatureArray* array = dataM->getFeatureArrayById(featureVectorIdM);
  if (sharedBufferM == nullptr)
    throwError("ExtractHgmPyrFeatures::execute(): not initialised.", nullptr, {.function = ""});
  const std::size_t frequencies = transform->nFrequencies(), orientations = transform->nOrientations();
  const std::size_t jet = frequencies * orientations, points = gridPointsM.size();
  // Entries name frequencies of the transform only.
  for (const GridEntry& entry : entriesM)
    // Named as callers and logs know it.
    if (std::size_t(entry.frequency) >= frequencies)
      throwError("ExtractHgmPyrFeatures::execute(): grid entry frequency " + std::to_string(entry.frequency) +
                     " not below the transform's " + std::to_string(frequencies) + " frequencies.",
                 nullptr, {.function = "kqcmd::ExtractHgmPyrFeatures::execute"});
  if (jet * points * 4 > capacityM) {
    capacityM = jet * points * 4;
    sharedBufferM->clear();
    sharedBufferM->resetAndReserve(capacityM);
    sharedBufferM->reserve(ownerIdM, jet * points, &jetsM);
  }
  const wtimg::Image* image = dataM->getImageById(imageIdM);
  if (points != 0) transform->transform(*image, gridPointsM, jetsM);
  for (std::size_t p = 0; p < points; ++p) {
    float* values = jetsM + p * jet;
    double squares = 0.0;
    for (std::size_t i = 0; i < jet; ++i) squares += double(values[i]) * values[i];
    const float length = float(std::sqrt(squares));
    for (std::size_t i = 0; i < jet; ++i) values[i] = length > 0.001f ? values[i] / length : 0.0f;
  }
  const std::size_t n = std::size_t(rowsM) * std::size_t(columnsM) * orientations;
  if (array->size != n) {
    delete[] array->values;
    array->values = nullptr;
    array->size = 0;
    array->values = new float[n];
    array->size = std::uint32_t(n);
  }
  std::fill(array->values, array->values + n, 0.0f);
  std::size_t next = 0;
  for (const GridEntry& entry : entriesM) {
    if (next + orientations > n) break;
    const float* block = jetsM + entry.pointIndex * jet + std::size_t(entry.frequency) * orientations;
    std::copy(block, block + orientations, array->values + next);
    next += orientations;
  }
  return 1.0f;
}

}  // namespace kqcmd
