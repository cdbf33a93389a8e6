#pragma once
// Synthetic table sets for tests, built from the fixed shapes and the given
// values, every other value drawn from a seeded generator; and helpers that
// damage and fuzz table files.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "face/cascades/LandmarkNetworks.h"
#include "face/cascades/LinearChecks.h"
#include "face/cascades/NestedSet.h"
#include "face/cascades/TableFile.h"
#include "face/cascades/TreeTable.h"
#include "face/cascades/WindowNet.h"
#include "face/cascades/YawSet.h"

namespace Calder::synthetic {

// `rejectAll`: every free vote at its minimum and every leaf threshold at
// its maximum, so no stage passes on any window.
TreeTableData SyntheticTree(uint32_t seed, bool rejectAll = false);

// Mutation rounds of a fuzz test: FACE_TABLE_FUZZ_ROUNDS when set, else
// `normal`, a tenth of it under AddressSanitizer (each round is ~15 times
// slower there).
int FuzzRounds(int normal);

LinearCheckData SyntheticChecks(uint32_t seed);
YawSet SyntheticYawSet(uint32_t seed);
NestedSet SyntheticNestedSet(uint32_t seed);
std::vector<PatchNet> SyntheticLandmarkNets(uint32_t seed);

// The five stored window networks, every value drawn within its range.
WindowNetData SyntheticWindowNets(uint32_t seed);

// Complete sets, file name -> bytes: drawn values, or values that make every
// detector reject every window (trees, window networks, nested cascade and
// quick check) and every landmark network answer -1024.
std::map<std::string, std::vector<uint8_t>> CompleteSet(uint32_t seed);
std::map<std::string, std::vector<uint8_t>> RejectAllSet();
void WriteSet(const std::string& directory, const std::map<std::string, std::vector<uint8_t>>& set);

// The plain-form output of a window network (Q10) on a 20 x 20 window.
int32_t PlainWindowNetOutput(const int16_t* net, const int16_t* window);

// The file with a fresh header over its payload (after a payload edit).
std::vector<uint8_t> Rewrap(TableKind kind, const std::vector<uint8_t>& file);
// Little-endian i32 / i16 written at `at` of a copy of `file`.
std::vector<uint8_t> PutI32At(std::vector<uint8_t> file, size_t at, int32_t v);
std::vector<uint8_t> PutI16At(std::vector<uint8_t> file, size_t at, int16_t v);

// A damaged file and a part of the message it must be refused with.
struct BadFile {
  const char* name;
  std::vector<uint8_t> file;
  const char* message;
};

template <class Read>
void ExpectRefused(const BadFile& c, Read read) {
  try {
    read(c.file);
    ADD_FAILURE() << c.name << ": accepted";
  } catch (const TableError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
  }
}

// `rounds` mutations of a sound file (truncation, byte flips, insertions;
// mostly with a fresh header so the payload checks run) handed to `read`,
// which must return or throw TableError. Returns how many were refused.
int FuzzTableFile(const std::vector<uint8_t>& file, TableKind kind, int rounds, uint32_t seed,
                  const std::function<void(std::span<const uint8_t>)>& read);

}  // namespace Calder::synthetic
