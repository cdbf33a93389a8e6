// The reference integral and the pattern class word and byte derived from the
// whorl centres, cores and deltas of the integral list.
// Threads: the list functions are pure; ClassifyPattern(Codex&) takes one call at a time per Codex.
#pragma once

#include <cstdint>
#include <vector>

#include "finger7/BitStream.h"
#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::uint8_t kIntegralNone = 0;
inline constexpr std::uint8_t kIntegralWhorl = 1;
inline constexpr std::uint8_t kIntegralCore = 2;
inline constexpr std::uint8_t kIntegralDelta = 8;
inline constexpr std::uint8_t kIntegralReference = 16;
inline constexpr std::size_t kMaxIntegralRecords = 16;

// Record bytes: b8 kind, b10 quality, b11 direction, b12 perpendicular (2-degree units).
inline constexpr int kKindByte = 0, kQualityByte = 2, kDirectionByte = 3, kPerpendicularByte = 4;

inline constexpr std::uint16_t kClassNone = 0;
inline constexpr std::uint16_t kClassPlain = 1;
inline constexpr std::uint16_t kClassAligned = 2;
inline constexpr std::uint16_t kClassSideA = 4;
inline constexpr std::uint16_t kClassSideB = 16;
inline constexpr std::uint16_t kClassOpen = 64;
inline constexpr std::uint16_t kClassWhorlSideA = 128;
inline constexpr std::uint16_t kClassWhorlSideB = 256;
inline constexpr std::uint16_t kClassCoresClose = 1600;
inline constexpr std::uint16_t kClassCoresApart = 1536;
inline constexpr std::uint16_t kClassUnclassifiable = 2048;

using IntegralList = std::vector<finger7::FeatureRecord>;

// Direction of a record in degrees (twice its direction byte).
std::int32_t IntegralDirection(const finger7::FeatureRecord& r);
// Rounded distance between two records (squared distance capped at INT32_MAX).
std::int32_t IntegralDistance(const finger7::FeatureRecord& a, const finger7::FeatureRecord& b);
// Direction in degrees from one record to another.
std::int32_t IntegralAngle(const finger7::FeatureRecord& from, const finger7::FeatureRecord& to);

// Ensures the kind-16 record exists (unless the list is full without one)
// and places it on the integral of the leading kind nearest its direction.
void AddReferenceIntegral(IntegralList& list, std::int32_t quality);
std::uint16_t ClassifyPattern(const IntegralList& list, char kindLetter);
// Low 8 bits of the word, bit 7 set by any of 0xF80.
std::uint8_t ClassByte(std::uint16_t word);
// Adds to the word the bits the class byte stands for.
std::uint16_t MergeClassByte(std::uint16_t word, std::uint8_t classByte);

// Classifies codex.integrals into codex.classWord and codex.patternClass.
void ClassifyPattern(Codex& codex);

}  // namespace wizard77
