#include "face/cascades/LandmarkNetworks.h"

#include "face/cascades/TableFile.h"

namespace Calder {

std::vector<PatchNet> ReadLandmarkNetworks(const std::string& name, std::span<const uint8_t> file) {
  TableReader r(name, UnwrapTable(name, file, TableKind::kLandmarkNetworks));
  std::vector<PatchNet> nets(kLandmarkNetworks);
  for (size_t n = 0; n < kLandmarkNetworks; ++n) {
    const std::string entry = "network " + std::to_string(n);
    const int32_t stored = r.I32(entry);
    if (stored != static_cast<int32_t>(n)) r.Fail(entry, "network " + std::to_string(stored) + " where it is due");
    r.I16Array(nets[n].words, PatchNet::kWords, entry);
    for (size_t k = PatchNet::kPadding; k < PatchNet::kWords; ++k)
      if (nets[n].words[k] != 0)
        r.Fail(entry, "padding word " + std::to_string(k) + " is " + std::to_string(nets[n].words[k]) + ", not 0");
  }
  if (r.Remaining() != 0) r.Fail("end", std::to_string(r.Remaining()) + " bytes after the last network");
  return nets;
}

std::vector<uint8_t> WriteLandmarkNetworks(std::span<const PatchNet> networks) {
  TableWriter w;
  for (size_t n = 0; n < networks.size(); ++n) {
    w.I32(static_cast<int32_t>(n));
    for (int16_t v : networks[n].words) w.I16(v);
  }
  return WrapTable(TableKind::kLandmarkNetworks, w.Bytes());
}

}  // namespace Calder
