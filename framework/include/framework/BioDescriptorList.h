// The descriptors a locator found, in order; the list owns them. Not
// copyable (the descriptors have one owner). Not safe for concurrent use.
#pragma once

#include "framework/BioDescriptor.h"

#include <memory>
#include <vector>

namespace wtcva {

class EyeDescriptor;
class FaceDescriptor;
class FingerprintDescriptor;
class IrisDescriptor;

class BioDescriptorList {
public:
  BioDescriptorList() = default;
  BioDescriptorList(const BioDescriptorList&) = delete;
  BioDescriptorList& operator=(const BioDescriptorList&) = delete;
  ~BioDescriptorList();

  // Takes ownership.
  void append(BioDescriptor* descriptorA) { descriptorsM.emplace_back(descriptorA); }
  unsigned size() const { return static_cast<unsigned>(descriptorsM.size()); }
  // The list keeps ownership of what these return; a bad index or another
  // kind throws kqxcp::Exception.
  BioDescriptor* getBioDescriptor(unsigned indexA);
  EyeDescriptor* getEyeDescriptor(unsigned indexA);
  FaceDescriptor* getFaceDescriptor(unsigned indexA);
  FingerprintDescriptor* getFingerprintDescriptor(unsigned indexA);
  IrisDescriptor* getIrisDescriptor(unsigned indexA);
  void clear() { descriptorsM.clear(); }

private:
  std::vector<std::unique_ptr<BioDescriptor>> descriptorsM;
};

}  // namespace wtcva
