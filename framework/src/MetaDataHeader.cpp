#include "MetaDataHeader.h"

#include "FrameworkError.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy::detail {

KQuint16 readMetaDataHeader(LittleEndianReader& inA, Modality expectedA, const char* functionA) {
  std::string magic = inA.magic();
  if (magic != "MD")
    kqxcp::throwError("Invalid meta data magic number: '" + magic + "'.", revisionC, kqxcp::knownAs(functionA));
  auto modality = static_cast<Modality>(inA.u16());
  if (modality != expectedA) {
    kqxcp::throwError("Invalid modality: '" + Types::modality2Text(modality) + "'." + "Modality: '" +
                          Types::modality2Text(expectedA) + "' expected.",
                      revisionC, kqxcp::knownAs(functionA));
  }
  return inA.u16();
}

void writeMetaDataHeader(LittleEndianWriter& outA, Modality modalityA, KQuint16 versionA) {
  outA.text("MD");
  outA.u16(static_cast<KQuint16>(modalityA));
  outA.u16(versionA);
}

}  // namespace wtidy::detail
