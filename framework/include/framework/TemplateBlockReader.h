// Whether the bytes of a template block read as a template of the block's
// algorithm, checked by the reader of that algorithm's format before a block
// enters a record, a gallery or a comparison: sta and the lfa family through
// the face module's template readers, rqf by its layout and the checksums of
// its gallery template and probe samples, rqm by the finger engine's gallery
// preparation, iris codes by their lengths and masks. Algorithms without a
// reader here are not checked. Readers are made on first use and kept for
// the process (the configuration is read once per process), the LFA engines
// under a lock; afterwards they are only read. A reader that cannot be made
// throws its cause (code 17).
#pragma once

#include "framework/Types.h"

#include <stdexcept>
#include <string>

namespace wtidy {

class IdRecordImp;
class TemplateBlockImp;

enum class TemplatePart { gallery, probe };

// What a gallery stage that reads its templates as it loads them throws for
// one that does not read: the text is the part's description and reason.
class UnreadableTemplate : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Why dataA does not read as the gallery or probe template of algorithmA
// (algorithmVersionA as the block states it); empty when it reads, and for
// algorithms without a reader.
std::string unreadableTemplate(Algorithm algorithmA, KQuint16 algorithmVersionA, TemplatePart partA,
                               const unsigned char* dataA, unsigned sizeA);

// Throws kqxcp::Exception (code 300) naming the algorithm, the part, its
// size, whereA and the reason when the block's part is present and does not
// read. A probe check of a block without probe part reads its gallery part.
void requireReadableBlock(const TemplateBlockImp& blockA, TemplatePart partA, const std::string& whereA);

// requireReadableBlock for every block of the record; whereA names the
// record's role ("probe record", "gallery record", ...).
void requireReadableRecord(const IdRecordImp& recordA, TemplatePart partA, const std::string& whereA);

}  // namespace wtidy
