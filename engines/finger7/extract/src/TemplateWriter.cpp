/*
 * Packs the codex's integral and minutia lists into template sections and writes the finished
 * template to a caller's buffer. PackVuntaSections has to run first, because WriteVuntaTemplate
 * takes codex.sections as it finds them. The writer adds a header filled from codex fields and
 * seals the checksum last.
 */
#include "wizard77/TemplateWriter.h"

#include <algorithm>
#include <cstring>

#include "finger7/VuntaBody.h"

namespace wizard77 {

std::int32_t PackVuntaSections(Codex& codex, std::int32_t& size) {
  // Supplied markup replaces the integrals found earlier. Position, b[0] and b[3] are carried
  // over; the other fields keep the defaults of a new record.
  if (!codex.markupIntegrals.empty()) {
    codex.integrals.clear();
    for (const finger7::FeatureRecord& supplied : codex.markupIntegrals) {
      finger7::FeatureRecord record;
      record.x = supplied.x;
      record.y = supplied.y;
      record.b[0] = supplied.b[0];
      record.b[3] = supplied.b[3];
      codex.integrals.push_back(record);
    }
  }
  // Extra integrals are dropped from the end, before the count is taken and the section is packed,
  // so both agree.
  if (codex.integrals.size() > kMaxPackedIntegrals) codex.integrals.resize(kMaxPackedIntegrals);
  codex.integralCount = static_cast<std::int32_t>(codex.integrals.size());
  codex.minutiaCount = static_cast<std::int32_t>(codex.minutiae.size());
  finger7::PackBitRecords(codex.integrals, finger7::kIntegralWidths, codex.sections[0]);
  finger7::PackBitRecords(codex.minutiae, finger7::kMinutiaWidths, codex.sections[1]);
  std::int64_t total = finger7::kSectionTableEnd + 1;
  for (std::size_t i = 0; i < codex.sections.size(); ++i) {
    codex.sectionLengths[i] = static_cast<std::int32_t>(codex.sections[i].size());
    total += codex.sectionLengths[i];
  }
  size = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
  return 0;
}

std::int32_t WriteVuntaTemplate(Codex& codex, std::span<std::uint8_t> out) {
  finger7::FingerHeaderFields header;
  header.request = codex.requestByte;
  header.sourceResolution = codex.sourceResolution;
  header.targetResolution = codex.targetResolution;
  header.qualityPercent = codex.qualityPercent;
  header.periodCode = codex.periodCode;
  header.patternClass = codex.patternClass;
  header.kind = static_cast<std::uint8_t>(codex.kindLetter);
  header.result = codex.resultByte;
  header.setting15 = codex.headerSettingA;
  header.setting16 = codex.headerSettingB;
  header.templateSize = codex.templateSize;
  header.width = static_cast<std::uint16_t>(codex.LevelWidth(0));
  header.height = static_cast<std::uint16_t>(codex.LevelHeight(0));
  const std::vector<std::uint8_t> part = finger7::WriteFingerPart(header, codex.sections);
  // Checked before the copy, so a buffer that is too short is left untouched.
  if (out.size() < part.size()) return kNoOutputBuffer;
  std::memcpy(out.data(), part.data(), part.size());
  // The checksum needs the copied bytes in place and covers the template alone, not the rest of a
  // larger buffer.
  codex.SealChecksum(out.first(part.size()));
  return static_cast<std::int32_t>(part.size());
}

}  // namespace wizard77
