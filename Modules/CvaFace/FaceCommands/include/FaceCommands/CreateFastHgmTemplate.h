// "createFastHgmTemplate": a reduced float graph whose features are the means
// of groups of consecutive orientation responses of a float graph, computed
// in a scratch block of the registry's shared buffer that the command holds
// from init to its destruction.
#pragma once

#include "Command/CreateObject.h"

#include <cstdint>
#include <string>

namespace kqegm {
class SharedBuffer;
}

namespace kqcmd {

class CreateFastHgmTemplate : public CreateObject {
public:
  explicit CreateFastHgmTemplate(CommandData* dataA) : CreateObject(dataA) {}
  CreateFastHgmTemplate(const CreateFastHgmTemplate&) = delete;
  CreateFastHgmTemplate& operator=(const CreateFastHgmTemplate&) = delete;
  ~CreateFastHgmTemplate() override;
  void init(const char** attributesA) override;
  float execute() override;

  // Bytes of the scratch block reserved at init.
  static constexpr unsigned initialBlockBytesC = 49152;
  unsigned blockBytes() const { return blockBytesM; }

private:
  void merge();

  std::string srcGraphIdM;
  std::string destGraphIdM;
  std::uint32_t nOrientationsToMergeM = 0;
  kqegm::SharedBuffer* bufferM = nullptr;
  std::uint64_t ownerM = 0;
  float* blockM = nullptr;
  unsigned blockBytesM = 0;
};

}  // namespace kqcmd
