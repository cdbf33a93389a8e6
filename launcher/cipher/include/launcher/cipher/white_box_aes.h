// White-box AES-256 block encryption over generated tables.
//
// The key exists only folded into the tables (see packed_tables.h); no key or
// round-key value is ever formed. What this gives is limited: the key bytes
// cannot be found by searching the binary or a memory dump for them. It does
// not withstand analysis of the tables: this table family with plain input
// and output falls to known algebraic attacks on its first rounds, which
// recover the key from the binary in little time.
//
// Construction unpacks the built-in tables into working tables; after that
// every call is const and safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace launcher::cipher {

struct PackedTables;

class WhiteBoxAes {
 public:
  explicit WhiteBoxAes(const PackedTables& packed);
  ~WhiteBoxAes();
  WhiteBoxAes(const WhiteBoxAes&) = delete;
  WhiteBoxAes& operator=(const WhiteBoxAes&) = delete;

  // Encrypts one 16-byte block; `in` and `out` may be the same area.
  void encryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

  // The working tables as they lie in memory, for checks of what a memory dump shows.
  std::span<const std::byte> workingTables() const;

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;

  void mixedRound(int round, std::uint8_t* state) const;
};

}  // namespace launcher::cipher
