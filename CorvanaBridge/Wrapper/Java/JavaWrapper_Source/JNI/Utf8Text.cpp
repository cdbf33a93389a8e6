// Strings cross as standard UTF-8: the JVM's modified UTF-8 would hand the
// flat C interface surrogate halves and a two-byte NUL, and reject
// four-byte sequences coming back.
#include "NativeFrame.h"

#include <cstring>

namespace cvjni {
namespace {

// Used in both directions: for an unpaired surrogate on the way to UTF-8, and for a byte that
// starts no well-formed sequence on the way back.
constexpr char32_t replacementC = 0xFFFD;

// Does not check codeA, so callers must pass a scalar value up to U+10FFFF; utf8Of replaces lone
// surrogates first. Example: U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& outA, char32_t codeA) {
  if (codeA < 0x80) {
    outA += static_cast<char>(codeA);
  } else if (codeA < 0x800) {
    outA += static_cast<char>(0xC0 | (codeA >> 6));
    outA += static_cast<char>(0x80 | (codeA & 0x3F));
  } else if (codeA < 0x10000) {
    outA += static_cast<char>(0xE0 | (codeA >> 12));
    outA += static_cast<char>(0x80 | ((codeA >> 6) & 0x3F));
    outA += static_cast<char>(0x80 | (codeA & 0x3F));
  } else {
    outA += static_cast<char>(0xF0 | (codeA >> 18));
    outA += static_cast<char>(0x80 | ((codeA >> 12) & 0x3F));
    outA += static_cast<char>(0x80 | ((codeA >> 6) & 0x3F));
    outA += static_cast<char>(0x80 | (codeA & 0x3F));
  }
}

bool isHighSurrogate(jchar unitA) { return unitA >= 0xD800 && unitA <= 0xDBFF; }
bool isLowSurrogate(jchar unitA) { return unitA >= 0xDC00 && unitA <= 0xDFFF; }

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8Of(const std::vector<jchar>& unitsA) {
  std::string text;
  text.reserve(unitsA.size());
  for (std::size_t i = 0; i < unitsA.size(); ++i) {
    const jchar unit = unitsA[i];
    // The bound is tested before the next unit is read, so a high surrogate at the very end falls
    // through to the replacement branch.
    if (isHighSurrogate(unit) && i + 1 < unitsA.size() && isLowSurrogate(unitsA[i + 1])) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      appendUtf8(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(unitsA[i + 1]) - 0xDC00));
      // Skips the low half just consumed; otherwise the next round would see it as unpaired and
      // add a U+FFFD.
      ++i;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      appendUtf8(text, replacementC);
    } else {
      appendUtf8(text, unit);
    }
  }
  return text;
}

void appendUtf16(std::vector<jchar>& outA, char32_t codeA) {
  if (codeA < 0x10000) {
    outA.push_back(static_cast<jchar>(codeA));
  } else {
    codeA -= 0x10000;
    outA.push_back(static_cast<jchar>(0xD800 + (codeA >> 10)));
    outA.push_back(static_cast<jchar>(0xDC00 + (codeA & 0x3FF)));
  }
}

// Length of the well-formed UTF-8 sequence at textA (and its code point), 0
// when it is not one (overlong forms, surrogates and values above U+10FFFF
// included).
std::size_t decodeSequence(const unsigned char* textA, std::size_t availableA, char32_t& codeA) {
  const unsigned char lead = textA[0];
  std::size_t length = 0;
  char32_t minimum = 0;
  // C0 and C1 could only start overlong forms, and leads above F4 only values beyond U+10FFFF, so
  // neither is accepted as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codeA = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codeA = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codeA = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads length bytes without a bound of its own.
  if (length > availableA) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((textA[i] & 0xC0) != 0x80) return 0;
    codeA = (codeA << 6) | (textA[i] & 0x3F);
  }
  // Catches what the lead byte alone cannot: E0 80 AF decodes to 0x2F, below the 0x800 minimum; ED
  // A0 80 gives the surrogate D800; F4 90 80 80 gives 0x110000.
  if (codeA < minimum || codeA > 0x10FFFF || (codeA >= 0xD800 && codeA <= 0xDFFF)) return 0;
  return length;
}

std::vector<jchar> utf16Of(const char* textA) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(textA);
  const std::size_t size = std::strlen(textA);
  std::vector<jchar> units;
  // An upper bound: no sequence yields more units than it has bytes, four bytes giving two units
  // at most.
  units.reserve(size);
  for (std::size_t i = 0; i < size;) {
    if (bytes[i] < 0x80) {
      units.push_back(bytes[i++]);
      continue;
    }
    char32_t code = 0;
    const std::size_t length = decodeSequence(bytes + i, size - i, code);
    if (length == 0) {
      appendUtf16(units, replacementC);
      // Steps over one byte only, so decoding resumes at the next possible lead: E2 82 41 becomes
      // U+FFFD, U+FFFD, 'A'.
      ++i;
    } else {
      appendUtf16(units, code);
      i += length;
    }
  }
  return units;
}

}  // namespace

Utf8Text::Utf8Text(const Call& callA, jstring textA, const char* argumentA) {
  if (textA == nullptr) return;
  JNIEnv* env = callA.env();
  const jsize length = env->GetStringLength(textA);
  std::vector<jchar> units(static_cast<std::size_t>(length));
  if (length > 0) env->GetStringRegion(textA, 0, length, units.data());
  callA.checkPending();
  // The C interface reads zero-terminated text, so an embedded NUL would silently cut the string
  // short.
  for (const jchar unit : units)
    if (unit == 0) callA.refuse(argumentA, "holds a NUL character");
  textM = utf8Of(units);
}

jstring newString(const Call& callA, const char* textA) {
  if (textA == nullptr) return nullptr;
  const std::vector<jchar> units = utf16Of(textA);
  // data() of an empty vector may be null, so an empty text passes the address of this unit with
  // length 0.
  static const jchar emptyC = 0;
  return callA.checked(
      callA.env()->NewString(units.empty() ? &emptyC : units.data(), static_cast<jsize>(units.size())));
}

jmethodID appendMethod(const Call& callA, jobject bufferA) {
  JNIEnv* env = callA.env();
  const LocalRef bufferClass(env, callA.checked(env->GetObjectClass(bufferA)));
  return callA.checked(
      env->GetMethodID(static_cast<jclass>(bufferClass.get()), "append", "(Ljava/lang/String;)Ljava/lang/StringBuffer;"));
}

// Null text is appended as an empty string: newString would turn it into a Java null, for which
// StringBuffer.append adds the word "null".
void appendText(const Call& callA, jobject bufferA, jmethodID appendA, const char* textA) {
  JNIEnv* env = callA.env();
  const LocalRef text(env, newString(callA, textA != nullptr ? textA : ""));
  // append returns the buffer as a fresh local reference, which would pile up over many calls if
  // it were not held for release.
  const LocalRef returned(env, env->CallObjectMethod(bufferA, appendA, text.get()));
  callA.checkPending();
}

}  // namespace cvjni
