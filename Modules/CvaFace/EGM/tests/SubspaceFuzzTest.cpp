// Mutated projection-matrix, sfm, selector, normalisation and LFA basis
// files, LFA blob tails, VFA streams and pose file lists: every reader
// either refuses with kqxcp::Exception or gives an object that works.
#include "EGM/LfaEngineParts.h"
#include "EGM/PoseClassifier.h"
#include "EGM/PromatSelector.h"
#include "EGM/SubspaceTransform.h"
#include "EGM/VfaEngineParts.h"
#include "SubspaceTestSupport.h"

#include <sstream>

using namespace kqegm;

namespace {

std::string u32(KQuint32 vA) {
  std::string s;
  graphtest::appendU32(s, vA);
  return s;
}
std::string floats(std::size_t nA, float vA) {
  std::string s;
  for (std::size_t i = 0; i < nA; ++i) graphtest::appendU32(s, std::bit_cast<KQuint32>(vA + float(i) * 0.01f));
  return s;
}
std::string doubles(std::size_t nA, double vA) {
  std::string s;
  for (std::size_t i = 0; i < nA; ++i) {
    const KQuint64 bits = std::bit_cast<KQuint64>(vA + double(i));
    graphtest::appendU32(s, KQuint32(bits));
    graphtest::appendU32(s, KQuint32(bits >> 32));
  }
  return s;
}

// Seeds: 2 nodes x 1 frequency x 2 orientations (L = 2).
std::vector<std::string> pmSeeds() {
  const std::string head = u32(2) + u32(2) + u32(1);
  return {"PM" + u32(3003) + u32(5) + head + std::string("\x09\0", 2) + u32(1) + u32(2) + u32(3) + floats(8, 0.5f),
          "PM" + u32(3002) + u32(5) + head + std::string(8, '\x09') + u32(1) + u32(2) + u32(3) + floats(8, 0.25f),
          u32(1000) + head + doubles(8, 0.5), u32(1001) + head + doubles(8, 0.125)};
}
std::vector<std::string> sfmSeeds() {
  auto sfm = [](KQuint32 versionA) {
    std::string s = "SFM" + u32(versionA) + u32(1) + u32(2) + u32(2) + u32(1);
    s += versionA <= 1001 ? std::string(8, '\x09') : std::string("\x09\0", 2);
    s += u32(3) + u32(10) + u32(4) + doubles(4, -1) + doubles(4, 3) + doubles(12, 0) + floats(4, 1) + floats(4, 0.5f);
    if (versionA == 1001 || versionA == 1003) s += doubles(12, 0.1);
    return s;
  };
  return {sfm(1000), sfm(1001), sfm(1002), sfm(1003)};
}
std::vector<std::string> selectorSeeds() {
  const std::string psm = "PSM" + u32(1001) + u32(0) + u32(2) + u32(1) + u32(2) + u32(4) + u32(2) + u32(2) + u32(9) +
                          std::string("\0\0", 2) + floats(8, 0.5f);
  return {psm, "PMN" + u32(1000) + u32(3) + floats(3, 1)};
}

template <typename Action>
bool survives(Action actionA) {
  try {
    actionA();
    return true;
  } catch (const kqxcp::Exception&) {
    return false;
  }
}

}  // namespace

TEST(SubspaceFuzzTest, MutatedFilesAndStreams) {
  graphtest::TempFolder folder;
  const std::string path = (folder.path / "f").string();
  std::mt19937 rng(77);
  const int rounds = facetest::fuzzCases(1500);
  const std::vector<std::string> pm = pmSeeds(), sfm = sfmSeeds(), sel = selectorSeeds();
  std::vector<float> features = {0.5f, 0.25f, 1, 2};
  int read = 0;
  for (int round = 0; round < rounds; ++round) {
    const int kind = round % 7;
    std::string bytes = kind == 0   ? pm[rng() % pm.size()]
                        : kind == 1 ? sfm[rng() % sfm.size()]
                        : kind == 2 ? sel[rng() % sel.size()]
                        : kind == 3 ? u32(2) + "ABCDEFGH"
                        : kind == 4 ? std::string("TPL") + u32(2) + floats(2, 1) + u32(1) + floats(1, 2)
                        : kind == 5 ? u32(8) + "abcdefgh"
                                    : std::string("a.kg, 1\nb.kg,2,3\n\n c.kg , x\n");
    graphtest::mutate(bytes, rng);
    graphtest::writeFile(path, bytes);
    switch (kind) {
      case 0: {
        SubspaceTransform t;
        if (survives([&] { t.readProjMat(path); })) {
          ++read;
          std::vector<float> data = features;
          std::ignore = survives([&] {
            t.transformFeatures(reinterpret_cast<unsigned char*>(data.data()), 16, {});
          });  // a file of other counts is refused by the size check
          std::ignore = survives([&] { t.writeProjMat(path + ".out"); });
        }
        break;
      }
      case 1: {
        SubspaceTransform t;
        if (survives([&] { t.readSfmMat(path); })) {
          ++read;
          std::vector<float> data = features;
          std::ignore = survives([&] { t.sfmTransformFeatures(reinterpret_cast<unsigned char*>(data.data()), 16); });
        }
        break;
      }
      case 2: {
        PromatSelector s;
        const bool psm = bytes.rfind("PSM", 0) == 0 || rng() % 2 == 0;
        if (survives([&] { psm ? s.addPromat(path, "", "", "", "") : s.addPromat("", "", "", "", path); })) ++read;
        break;
      }
      case 3: {
        std::ignore = survives([&] {
          lfa::readBasisFile(path, [](std::istream& in) {
            char b[4];
            if (!in.read(b, 4)) throw kqxcp::Exception("short set", __FILE__, __LINE__, "test", nullptr, 0);
          });
        });
        break;
      }
      case 4: {
        std::vector<float> a, b;
        std::ignore = survives([&] {
          lfa::readBlob(reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()), 9, 9,
                        [](std::istream& in) {
                          char t[3];
                          in.read(t, 3);
                        },
                        a, b);
        });
        break;
      }
      case 5: {
        std::istringstream in(bytes, std::ios::binary);
        std::ignore = survives([&] { vfa::read(in); });
        break;
      }
      default: {
        std::vector<std::string> names;
        std::vector<float> values;
        PoseClassifier::loadFileList(path, names, values);
        EXPECT_EQ(names.size(), values.size());
      }
    }
  }
  EXPECT_GT(read, rounds / 40);  // enough mutations still read
}
