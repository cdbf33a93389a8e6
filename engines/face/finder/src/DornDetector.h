// The finder's detector over the internal face finder, and the link between
// the finder's parameters and the internal finder's members.
#pragma once

#include <memory>

#include "FaceDetector.h"
#include "face/finder/DornFinderInt.h"
#include "face/progressive/FinderTableSet.h"

namespace Calder {

// A detector over `tables`, which must outlive it.
std::unique_ptr<FaceDetector> MakeDornDetector(const FinderTableSet& tables);

// Writes every detector parameter into the member that holds it.
void PushParameters(const FinderParameters& p, CDornFinderInt& finder);
// Reads them back (a search derives some of them).
void PullParameters(CDornFinderInt& finder, FinderParameters& p);

}  // namespace Calder
