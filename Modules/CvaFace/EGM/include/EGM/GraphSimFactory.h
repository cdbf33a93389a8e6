// Creates the similarity function an INI file names. Safe for concurrent use.
#pragma once

namespace kqutl {
class IniFile;
}

namespace kqegm {

class GraphSim;

class GraphSimFactory {
public:
  // The function of [SimilarityFunction] simFcn, initialised from the same
  // file; the caller owns it. kqxcp::Exception when the key is missing.
  static GraphSim* init(const kqutl::IniFile& iniA);
};

}  // namespace kqegm
