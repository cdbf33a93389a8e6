// Fixed numbers of the ZIP records that ZipFiles writes and UnzipFiles reads.
#pragma once

#include "core/KQtypes.h"

namespace kqutl::zipformat {

constexpr KQuint32 localSignatureC = 0x04034B50;
constexpr KQuint32 centralSignatureC = 0x02014B50;
constexpr KQuint32 endSignatureC = 0x06054B50;
constexpr KQuint16 versionC = 10;
constexpr unsigned localHeaderSizeC = 30;
constexpr unsigned centralHeaderSizeC = 46;
constexpr unsigned endRecordSizeC = 22;
constexpr const char* zipRevisionC = "1.1";

}  // namespace kqutl::zipformat
