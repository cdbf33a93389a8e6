// Text and number utilities of the framework: trimming, splitting, escaping
// for XML, environment lookup, path cutting, decimal conversions, byte-order
// swaps, pixel rounding and a readable remaining-time text. Texts are byte
// strings; white space is the classic locale's (space, \t, \n, \v, \f, \r).
// All functions are reentrant.
#pragma once

#include "core/KQtypes.h"

#include <string>
#include <vector>

namespace kqutl {

std::string stripString(const std::string& sA);

// Pieces between occurrences of sepA, each trimmed; empty inner pieces stay,
// an empty last piece is dropped; a text without sepA is the only piece,
// untrimmed. An empty text gives no piece.
std::vector<std::string> separateString(const std::string& textA, const std::string& sepA);
// As above, appended to outA; an empty text appends one empty piece.
void separateString(const std::string& textA, const std::string& sepA, std::vector<std::string>& outA);

// Decimal text into the caller's buffer (12 bytes for int, 11 for unsigned
// long values up to 32 bits, 21 for the 64-bit types); returns the buffer.
char* itoa(int valueA, char* bufferA);
char* ultoa(unsigned long valueA, char* bufferA);
char* i64toa(KQint64 valueA, char* bufferA);
char* ui64toa(KQuint64 valueA, char* bufferA);

KQint64 atoi64(const char* sA);
KQint64 atoi64(std::string sA);
// Strict: leading spaces, tabs and form feeds, then only digits (else 0);
// wraps modulo 2^64.
KQuint64 strtoui64(const std::string& sA);
KQuint64 strtoui64(const char* sA);

KQuint16 switchEndian2(KQuint16 valueA);
KQuint32 switchEndian4(KQuint32 valueA);
KQuint64 switchEndian8(KQuint64 valueA);

// Nearest integer, halves away from zero.
int pixelRound(const double& xA);

// "1 d 01 h 01 m 01 s", "01 h 02 m 05 s", "02 m 05 s" or "05 s".
std::string remainingTimeToString(unsigned int secondsA);

class StringUtils {
public:
  StringUtils& operator=(const StringUtils&) { return *this; }

  static void removeFileExtension(std::string& sA);
  // Replaces until no occurrence is left; REQUIRES: fromA not empty and not
  // contained in toA.
  static void StringReplace(std::string& sA, const std::string& fromA, const std::string& toA);
  // Every "/" becomes a backslash.
  static void replaceNonStandardSeparators(std::string& sA);
  // Every control character other than line feed and tab becomes "#".
  static void replaceNonPrintableCharacters(std::string& sA);
  static void replaceNonPrintableCharacters(char* sA);
  // "&" -> "&amp;", "<" -> "&lt;", '"' -> "&quot;".
  static void convertToXml(std::string& sA);
  // Trims sA; "$NAME" becomes the trimmed value of the environment variable
  // NAME. Throws kqxcp::Exception for an empty text or a missing variable.
  static void checkEnvironment(std::string& sA);
  static void removePath(std::string& sA);
  static std::string getPath(std::string& sA);
};

}  // namespace kqutl
