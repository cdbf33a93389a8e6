// The header shared by every "MD" metadata layout: magic, modality, version.
#pragma once

#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "framework/Types.h"

namespace wtidy::detail {

// Reads and checks magic and modality; returns the version that follows.
KQuint16 readMetaDataHeader(LittleEndianReader& inA, Modality expectedA, const char* functionA);
void writeMetaDataHeader(LittleEndianWriter& outA, Modality modalityA, KQuint16 versionA);

}  // namespace wtidy::detail
