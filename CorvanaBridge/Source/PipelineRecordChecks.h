// Refusals of records a pipeline would compare with nothing: records of
// none of its modalities, and records whose blocks lack the part the call
// compares (a gallery-only record as probe, a probe-only one as reference).
// Without them such calls succeed with no score or no candidate.
#pragma once

#include <string>

namespace wtcva {
class MultipassConfig;
}
namespace wtidy {
class IdRecordImp;
}

namespace cvb {

enum class RecordRole { probe, reference };

// Refuses (code 1) a record holding no template of the pipeline's
// modalities, then (code 14) one of whose blocks of the pipeline's
// algorithms none holds the part the role compares; roleNameA names the
// record in the texts.
void requireComparableRecord(const wtcva::MultipassConfig& configA, const wtidy::IdRecordImp& recordA,
                             RecordRole roleA, const std::string& roleNameA);

}  // namespace cvb
