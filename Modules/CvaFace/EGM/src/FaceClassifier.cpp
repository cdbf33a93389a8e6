/*
 * Scores how well a face graph fits a stored linear model. For every feature component, the values
 * over all nodes are normalised, projected to a few coefficients and reconstructed, and the
 * squared reconstruction errors are added up, so a lower score means a closer fit. The matrices
 * come from one binary file or from two folders of text files; the working buffers must be
 * allocated after each load, since their sizes follow from it. Classification writes to those
 * member buffers, so one object cannot serve two calls at the same time.
 */
#include "EGM/FaceClassifier.h"

#include "EGM/FloatGraph.h"
#include "EGM/NormalizeGraph.h"
#include "ErrorFrame.h"
#include "core/IniFile.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

namespace kqegm {
namespace {
constexpr const char* revisionC = "$Revision: 1.8 $";
constexpr const char* classifierSourceC = "EGM/src/FaceClassifier";
constexpr KQint32 binaryVersionC = 2000;
// Five 4-byte integers: the version, nodes, orientations, frequencies and expansion length.
constexpr KQuint64 headerBytesC = 20;

// Named, placed and numbered as callers and logs know each fault.
[[noreturn]] void classifierFail(const std::string& textA, unsigned lineA, const char* operationA) {
  const std::string function = std::string("kqegm::FaceClassifier::") + operationA;
  kqegm::throwError(textA, revisionC, {.function = function.c_str(), .source = classifierSourceC, .line = lineA});
}

// Writes the lowest byte first whatever the byte order of the machine: 2000 becomes D0 07 00 00.
void putInt(std::ostream& outA, KQint32 valueA) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(static_cast<KQuint32>(valueA) >> (8 * i));
  outA.write(b, 4);
}

KQint32 getInt(std::istream& inA) {
  // Zeroed so that bytes missing from a short read count as 0. The stream then carries the
  // failure, which the caller has to test.
  unsigned char b[4] = {0, 0, 0, 0};
  inA.read(reinterpret_cast<char*>(b), 4);
  return static_cast<KQint32>(KQuint32(b[0]) | KQuint32(b[1]) << 8 | KQuint32(b[2]) << 16 | KQuint32(b[3]) << 24);
}

void putFloats(std::ostream& outA, const std::vector<float>& valuesA) {
  std::string bytes(valuesA.size() * 4, '\0');
  for (std::size_t i = 0; i < valuesA.size(); ++i) {
    KQuint32 bits;
    // The bit pattern is copied, not converted, so a value reads back exactly as it was written.
    std::memcpy(&bits, &valuesA[i], 4);
    for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<char>(bits >> (8 * k));
  }
  outA.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The size of valuesA decides how many values are read, so the caller must set it beforehand.
void getFloats(std::istream& inA, std::vector<float>& valuesA) {
  std::string bytes(valuesA.size() * 4, '\0');
  inA.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  for (std::size_t i = 0; i < valuesA.size(); ++i) {
    KQuint32 bits = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set all
    // the higher bits.
    for (int k = 0; k < 4; ++k) bits |= KQuint32(static_cast<unsigned char>(bytes[4 * i + k])) << (8 * k);
    std::memcpy(&valuesA[i], &bits, 4);
  }
}

std::string matrixFileName(const std::string& folderA, unsigned indexA) {
  char number[16];
  // Pads to at least three digits: component 7 is read from projmat007.mtx, component 1000 from
  // projmat1000.mtx.
  std::snprintf(number, sizeof number, "%03u", indexA);
  return folderA + "/projmat" + number + ".mtx";
}

}  // namespace

FaceClassifier::FaceClassifier(const std::string& promatFileA) {
  readBinaryProjMats(promatFileA);
  allocateBuffers();
}

FaceClassifier::FaceClassifier(KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                               KQuint32 expansionLengthA, const std::string& folderPromatsPA,
                               const std::string& folderPromatsTA)
    : nNodesM(nNodesA), nFrequenciesM(nFrequenciesA), nOrientationsM(nOrientationsA),
      expansionLengthM(expansionLengthA), nNodeFeaturesM(nFrequenciesA * nOrientationsA),
      folderPromatsPM(folderPromatsPA), folderPromatsTM(folderPromatsTA) {
  // The text files do not state their sizes, so the members initialised above must hold them
  // before this call, which checks each matrix against them.
  readProjMatAscii(folderPromatsPM, projectionM, projectionKindC);
  readProjMatAscii(folderPromatsTM, reconstructionM, reconstructionKindC);
  allocateBuffers();
}

FaceClassifier::~FaceClassifier() = default;

// Prefers the single binary file. Without that entry it falls back to four sizes and two folders,
// all of which are then required.
void FaceClassifier::init(const kqutl::IniFile& iniA) {
  const std::string section = "Parameters";
  std::string promat;
  if (iniA.getStdString(section, "promatFilename", promat)) {
    readBinaryProjMats(kqutl::stripString(promat));
  } else {
    kqntc::warning << "FaceClassifier::init ( iniFile ):\n"
                   << "parameter \"promatFilename\" not specified." << " Reading old parameters ..." << kqntc::notify;
    struct SizeKey {
      const char* key;
      KQuint32* field;
      unsigned line;
    };
    for (SizeKey size : {SizeKey{"number_of_nodes", &nNodesM, 286}, SizeKey{"number_of_frequencies", &nFrequenciesM, 300},
                         SizeKey{"number_of_orientations", &nOrientationsM, 314},
                         SizeKey{"expansion_length", &expansionLengthM, 328}}) {
      KQint32 value = 0;
      if (!iniA.getKQint32(section, size.key, value))
        classifierFail(std::string("FaceClassifier::init(): ") + size.key + " not specified!", size.line, "init");
      *size.field = static_cast<KQuint32>(value);
    }
    // The product is formed in 64 bits, because in 32 bits sizes such as 65536 and 65536 would
    // wrap to 0 and look like a missing value.
    if (KQuint64(nOrientationsM) * nFrequenciesM * nNodesM == 0)
      classifierFail("FaceClassifier::init(): specified parameters are nonsense!", 340, "init");
    // Must be set before the folders are read, as readProjMatAscii opens one file per node
    // feature.
    nNodeFeaturesM = nFrequenciesM * nOrientationsM;
    if (!iniA.getStdString(section, "folder_promats_P", folderPromatsPM))
      classifierFail("FaceClassifier::init(): folder_promats_P not specified!", 353, "init");
    if (!iniA.getStdString(section, "folder_promats_T", folderPromatsTM))
      classifierFail("FaceClassifier::init(): folder_promats_T not specified!", 370, "init");
    folderPromatsPM = kqutl::stripString(folderPromatsPM);
    folderPromatsTM = kqutl::stripString(folderPromatsTM);
    readProjMatAscii(folderPromatsPM, projectionM, projectionKindC);
    readProjMatAscii(folderPromatsTM, reconstructionM, reconstructionKindC);
  }
  allocateBuffers();
}

// Checks the header and the file size before it changes a member, so a file refused by these
// checks leaves the loaded matrices as they were.
void FaceClassifier::readBinaryProjMats(const std::string& nameA) {
  std::ifstream in(nameA, std::ios::binary);
  if (!in) classifierFail("FaceClassifier::readBinaryProjMats(filename): cannot open file: " + nameA, 939, "readBinaryProjMats");
  if (getInt(in) != binaryVersionC)
    classifierFail("FaceClassifier::readBinaryProjMats(filename): cannot handle this version of proj. Matrix : " + nameA, 956,
         "readBinaryProjMats");
  KQint32 nodes = getInt(in), orientations = getInt(in), frequencies = getInt(in), expansion = getInt(in);
  // The sizes must account for the file exactly before anything is allocated.
  std::error_code error;
  KQuint64 fileSize = std::filesystem::file_size(nameA, error);
  // Besides rejecting nonsense, the limits keep the 64-bit size computation below from overflowing
  // even with the largest expansion length.
  bool sane = in && nodes >= 0 && orientations >= 0 && frequencies >= 0 && expansion >= 0 && nodes <= 511 &&
              orientations <= 31 && frequencies <= 15 && !error;
  KQuint64 values = sane ? KQuint64(expansion) * KQuint64(nodes) * KQuint64(frequencies) * KQuint64(orientations) : 0;
  // Each value occurs once in a projection and once in a reconstruction matrix, at 4 bytes each.
  // With 48 nodes, 8 orientations, 5 frequencies and expansion length 10 there are 19200 values,
  // so the file must have 20 + 153600 = 153620 bytes.
  if (!sane || headerBytesC + 8 * values != fileSize)
    kqegm::throwError("FaceClassifier::readBinaryProjMats(filename): sizes do not match the file: " + nameA +
                          " (nodes " + std::to_string(nodes) + ", orientations " + std::to_string(orientations) +
                          ", frequencies " + std::to_string(frequencies) + ", expansion length " +
                          std::to_string(expansion) + ", " + std::to_string(fileSize) + " bytes)",
                      revisionC);
  nNodesM = KQuint32(nodes);
  nOrientationsM = KQuint32(orientations);
  nFrequenciesM = KQuint32(frequencies);
  expansionLengthM = KQuint32(expansion);
  nNodeFeaturesM = nFrequenciesM * nOrientationsM;
  folderPromatsPM.clear();
  folderPromatsTM.clear();
  // One matrix per node feature. Projection matrices are stored as expansion length by nodes and
  // reconstruction matrices as nodes by expansion length, so both hold the same number of values
  // but are indexed differently.
  projectionM.assign(nNodeFeaturesM, std::vector<float>(std::size_t(expansionLengthM) * nNodesM));
  reconstructionM.assign(nNodeFeaturesM, std::vector<float>(std::size_t(expansionLengthM) * nNodesM));
  for (auto& matrix : projectionM) getFloats(in, matrix);
  for (auto& matrix : reconstructionM) getFloats(in, matrix);
  versionM = binaryVersionC;
}

// Writes the layout that readBinaryProjMats expects: header, all projection matrices, then all
// reconstruction matrices. Any change of order has to be made in both.
void FaceClassifier::writeBinaryProjMats(const std::string& fileNameA) const {
  std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
  if (!out)
    classifierFail("FaceClassifier::writeBinaryProjMats(..):\nOpening file " + fileNameA + " failed! ", 861,
         "writeBinaryProjMats");
  putInt(out, binaryVersionC);
  putInt(out, KQint32(nNodesM));
  putInt(out, KQint32(nOrientationsM));
  putInt(out, KQint32(nFrequenciesM));
  putInt(out, KQint32(expansionLengthM));
  for (const auto& matrix : projectionM) putFloats(out, matrix);
  for (const auto& matrix : reconstructionM) putFloats(out, matrix);
  // Flushed before the test, since an error on buffered data would otherwise show up only when the
  // stream closes and go unreported.
  out.flush();
  if (!out)
    kqegm::throwError("FaceClassifier::writeBinaryProjMats(..):\nWriting file " + fileNameA + " failed! ", revisionC);
}

// Reads one file per node feature, each holding bracketed rows separated by white space. For two
// rows of two, "[1, 2] [3, 4]" is stored row by row as 1, 2, 3, 4. The list is cleared first, so a
// failure part way leaves it incomplete.
void FaceClassifier::readProjMatAscii(const std::string& folderA, std::vector<std::vector<float>>& listA, int kindA) {
  if (kindA != projectionKindC && kindA != reconstructionKindC)
    classifierFail("FaceClassifier::readProjMatAscii(): unknown matrix type", 687, "readProjMatAscii");
  const unsigned rows = kindA == projectionKindC ? expansionLengthM : nNodesM;
  const unsigned cols = kindA == projectionKindC ? nNodesM : expansionLengthM;
  listA.clear();
  for (unsigned component = 0; component < nNodeFeaturesM; ++component) {
    const std::string name = matrixFileName(folderA, component);
    std::ifstream in(name);
    if (!in) classifierFail("FaceClassifier::readProjMatAscii(): cannot open file: " + name, 720, "readProjMatAscii");
    // Keeps the decimal point a point even if the program's global locale uses a comma.
    in.imbue(std::locale::classic());
    const std::string wrongFormat = "FaceClassifier::readProjMatAscii(): wrong format in file: " + name;
    char c = 0;
    in >> c;
    // Comment lines are skipped only ahead of the first row; a '#' after that is a format error.
    while (in && c == '#') {
      std::string rest;
      std::getline(in, rest);
      in >> c;
    }
    if (!in) classifierFail("FaceClassifier::readProjMatAscii(): no matrix values available: " + name, 742, "readProjMatAscii");
    std::vector<float> matrix;
    matrix.reserve(std::size_t(rows) * cols);
    unsigned rowsRead = 0;
    while (true) {
      if (c != '[') classifierFail(wrongFormat, 758, "readProjMatAscii");
      unsigned valuesInRow = 0;
      while (true) {
        float value = 0.0f;
        if (!(in >> value)) classifierFail(wrongFormat, 783, "readProjMatAscii");
        // Starts at 0 so that a file ending right after a number fails the test for ',' or ']'.
        char after = 0;
        in >> after;
        if (after != ',' && after != ']') classifierFail(wrongFormat, 783, "readProjMatAscii");
        // Tested before the value is stored, so an overlong row stops at its first extra value; a
        // short row is caught after its closing bracket.
        if (++valuesInRow > cols) classifierFail("FaceClassifier::readProjMatAscii(): matrix has wrong number of cols!", 794, "readProjMatAscii");
        matrix.push_back(value);
        if (after == ']') break;
      }
      if (valuesInRow != cols)
        classifierFail("FaceClassifier::readProjMatAscii(): matrix has wrong number of cols!", 794, "readProjMatAscii");
      if (++rowsRead > rows)
        classifierFail("FaceClassifier::readProjMatAscii(): matrix has wrong number of rows!", 810, "readProjMatAscii");
      // The end of the file or a lone ']' ends the matrix. Any other character goes back to the
      // top of the loop, where it must open a new row.
      if (!(in >> c) || c == ']') break;
    }
    if (rowsRead != rows)
      classifierFail("FaceClassifier::readProjMatAscii(): matrix has wrong number of rows!", 810, "readProjMatAscii");
    listA.push_back(std::move(matrix));
  }
}

// Has to run after every change of the sizes, because classify indexes these buffers without
// further checks.
void FaceClassifier::allocateBuffers() {
  nNodeFeaturesM = nFrequenciesM * nOrientationsM;
  std::unique_ptr<float[]>* buffers[] = {&featureBufferM, &graphFeatureBufferM, &coefficientBufferM,
                                         &reconstructionBufferM, &differenceBufferM};
  // All old buffers are released first, so that old and new ones are not held together. If an
  // allocation then throws, differenceBufferM, the last in the list, is still null, and classify
  // takes that as not set up.
  for (std::unique_ptr<float[]>* buffer : buffers) buffer->reset();
  const KQuint64 features = KQuint64(nNodeFeaturesM) * nNodesM;
  // Matched to the buffers by index, so both lists must keep the same order.
  const KQuint64 sizes[] = {features, features, KQuint64(expansionLengthM) * nNodeFeaturesM, features, nNodesM};
  for (std::size_t i = 0; i < std::size(buffers); ++i) {
    if (sizes[i] * sizeof(float) > 0xFFFFFFFFull) throw std::bad_alloc();
    buffers[i]->reset(new float[sizes[i]]);
  }
}

// Turns the node-by-node layout into one run of nNodesM values per feature component. It uses
// nodeStrideM, which classify must have set for the current graph.
void FaceClassifier::rearrangeFeatures(const float* sourceA, float* destinationA) const {
  rearrangeGraphFeatureVector(sourceA, nNodesM, nFrequenciesM, nOrientationsM, nodeStrideM, destinationA);
}

// Returns the sum of the squared distances between the normalised component vectors and their
// reconstructions. The graph must match the classifier's sizes exactly, since the loops index by
// the classifier's own counts.
float FaceClassifier::classify(const MinimalGraph* graphA) {
  if (graphA->transformed()) classifierFail("FaceClassifier::classify(): Transformed graphs are not supported!", 419, "classify");
  if (graphA->nNodes() != nNodesM) classifierFail("FaceClassifier::classify(): Graph has wrong number of nodes!", 428, "classify");
  if (graphA->nFrequencies() != nFrequenciesM)
    classifierFail("FaceClassifier::classify(): Graph has wrong number of frequencies!", 437, "classify");
  if (graphA->nOrientations() != nOrientationsM)
    classifierFail("FaceClassifier::classify(): Graph has wrong number of orientations!", 446, "classify");
  if (graphA->featureType() > 1) classifierFail("FaceClassifier::classify(): Unknown graph feature type!", 464, "classify");
  const auto* floatGraph = dynamic_cast<const FloatMinimalGraph*>(graphA);
  if (floatGraph == nullptr) kqegm::throwError("FaceClassifier::classify(): graph has no float features", revisionC);
  if (!differenceBufferM) kqegm::throwError("FaceClassifier::classify(): classifier not set up", revisionC);
  // An absPhase node holds its phases after its magnitudes, so 40 components take 80 floats per
  // node. The stride steps over the phases.
  nodeStrideM = nNodeFeaturesM * (graphA->featureType() == absPhaseC ? 2 : 1);
  const std::vector<float>& features = floatGraph->feature();
  if (features.size() < std::size_t(nodeStrideM) * nNodesM)
    kqegm::throwError("FaceClassifier::classify(): graph holds fewer features than its sizes", revisionC);

  // An abs graph is copied first; an absPhase graph's node blocks are read in
  // place, their phases skipped.
  const float* source = features.data();
  if (graphA->featureType() == absC) {
    std::copy_n(features.data(), std::size_t(nNodeFeaturesM) * nNodesM, graphFeatureBufferM.get());
    source = graphFeatureBufferM.get();
  }
  rearrangeFeatures(source, featureBufferM.get());
  float residual = 0.0f;
  for (unsigned c = 0; c < nNodeFeaturesM; ++c) {
    float* v = &featureBufferM[std::size_t(c) * nNodesM];
    float norm = 0.0f;
    for (unsigned n = 0; n < nNodesM; ++n) norm += v[n] * v[n];
    norm = std::sqrt(norm);
    // A component with almost no energy becomes all zeros instead of being divided by a tiny norm,
    // and then adds nothing to the residual.
    for (unsigned n = 0; n < nNodesM; ++n) v[n] = norm > 0.00001f ? v[n] / norm : 0.0f;
    const std::vector<float>& p = projectionM[c];
    const std::vector<float>& t = reconstructionM[c];
    float* coefficients = &coefficientBufferM[std::size_t(c) * expansionLengthM];
    float* reconstruction = &reconstructionBufferM[std::size_t(c) * nNodesM];
    for (unsigned e = 0; e < expansionLengthM; ++e) {
      float sum = 0.0f;
      // Row e of the projection matrix times the normalised vector gives coefficient e.
      for (unsigned n = 0; n < nNodesM; ++n) sum += p[std::size_t(e) * nNodesM + n] * v[n];
      coefficients[e] = sum;
    }
    float squared = 0.0f;
    for (unsigned n = 0; n < nNodesM; ++n) {
      float sum = 0.0f;
      for (unsigned e = 0; e < expansionLengthM; ++e) sum += t[std::size_t(n) * expansionLengthM + e] * coefficients[e];
      reconstruction[n] = sum;
      // For values 3 and 4, v is 0.6 and 0.8. If the model keeps only the first axis, the
      // reconstruction is 0.6 and 0, the difference 0 and 0.8, and this component adds 0.64. The
      // buffer is reused for each component.
      differenceBufferM[n] = v[n] - sum;
      squared += differenceBufferM[n] * differenceBufferM[n];
    }
    float distance = std::sqrt(squared);
    // Taking the root and squaring it again rounds on the way, so adding squared directly could
    // change the last digits of the score.
    residual += distance * distance;
  }
  return residual;
}

}  // namespace kqegm
