// Which instances and algorithms belong to which modality: a sample or a
// template block under another modality's instance or algorithm would be
// stored, and later compared, under a name that does not describe it.
// Plain functions over constants; any thread.
#pragma once

#include "framework/Types.h"

#include <string>

namespace wtidy {

// Empty when instanceA is one of modalityA's instances (or the unknown
// instance), else "Instance 'faceFrontal' is not valid for modality
// Fingerprint.". Modalities other than face, fingerprint and iris take any.
std::string instanceMismatchText(Modality modalityA, Instance instanceA);

// Whether algorithmA makes templates of modalityA; true for modalities other
// than face, fingerprint and iris.
bool algorithmOfModality(Modality modalityA, Algorithm algorithmA);

}  // namespace wtidy
