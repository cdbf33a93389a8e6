// A whole binary file in memory and a little-endian cursor over it. Every
// read checks the bytes left first, so a count taken from the file can be
// checked against what the file holds before anything is allocated.
#pragma once

#include "core/KQtypes.h"
#include "core/Throw.h"

#include <source_location>
#include <string>
#include <vector>

namespace kqegm::filebytes {

// The file's bytes; false when it cannot be opened or read.
[[nodiscard]] bool readWhole(const std::string& pathA, std::vector<unsigned char>& bytesA);

class Cursor {
public:
  // shortA: the message thrown (kqxcp::IOException) when a read needs more
  // bytes than are left, naming the function that made the cursor unless
  // originA names another.
  Cursor(const std::vector<unsigned char>& bytesA, std::string shortA, const kqxcp::ErrorOrigin& originA = {},
         std::source_location whereA = std::source_location::current())
      : bytesM(bytesA), shortM(std::move(shortA)), originM(originA), whereM(whereA) {}

  std::size_t left() const { return bytesM.size() - atM; }
  std::size_t position() const { return atM; }
  // Throws the short-input message unless countA bytes are left.
  void need(std::size_t countA) const;
  // As need, for countA items of sizeA bytes, without overflow.
  void needItems(KQuint64 countA, std::size_t sizeA) const;
  void skip(std::size_t countA);
  std::string chars(std::size_t countA);
  KQuint16 u16();
  KQuint32 u32();
  KQint32 i32() { return static_cast<KQint32>(u32()); }
  double f64();
  std::vector<float> floats(std::size_t countA);
  std::vector<double> doubles(std::size_t countA);

private:
  const std::vector<unsigned char>& bytesM;
  std::string shortM;
  kqxcp::ErrorOrigin originM;
  std::source_location whereM;
  std::size_t atM = 0;
};

}  // namespace kqegm::filebytes
