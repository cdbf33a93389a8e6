// An EID as the status call by EIDs takes it: anything that gives its text.
#pragma once

#include <string>

namespace updagent::arvoclient {

class IEid {
 public:
  virtual ~IEid() = default;
  virtual std::string String() const = 0;
};

}  // namespace updagent::arvoclient
