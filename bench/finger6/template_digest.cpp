// Prints one line per sample print (the card, the reference originals, the
// synthetic set and the rolled exemplar): its name, result code and an FNV-1a
// digest of the template payload. Two runs compared with diff show whether a
// change to the extraction moved any byte.
#include <cstdint>
#include <cstdio>

#include "Extraction.h"
#include "RealPrints.h"

namespace {

std::uint64_t Fnv64(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

}  // namespace

int main() {
  using namespace finger6::test;
  NamedPrints prints = LoadPrints(true);
  const auto exemplar = kPrints / "nist_an2k_samples/latent_pair_extracted/exemplar_rolled_L_middle_800x768.pgm";
  if (std::filesystem::exists(exemplar)) prints.push_back({"exemplar_rolled", ReadPgm(exemplar)});
  for (const auto& [name, g] : prints) {
    const ExtractionResult r = ExtractBody(GreyDib(g.width, g.height, g.pixels));
    std::printf("%s %d %zu %016llx\n", name.c_str(), r.code, r.payload.size(),
                static_cast<unsigned long long>(Fnv64(r.payload)));
  }
  return prints.empty() ? 1 : 0;
}
