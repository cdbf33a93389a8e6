// The "destroy..." commands: each removes the object registered under "id"
// from one table of the registry, which deletes what it owned (a lent image
// stays its lender's). An id the table does not hold is no error.
#pragma once

#include "Command/Command.h"

#include <string>

namespace kqcmd {

class DestroyObject : public Command {
public:
  DestroyObject() = default;
  explicit DestroyObject(CommandData* dataA) : Command(dataA) {}
  // Takes "id" literally; other attributes are ignored.
  void init(const char** attributesA) override;
  float execute() override { return 1.0f; }
  CommandType type() const override { return commandTypeContainer; }

protected:
  // Reports an empty id under the class name.
  void checkId(const char* classNameA);
  // Runs the table's destroy operation, wrapping the framework's exceptions.
  float destroy(void (*destroyA)(CommandData&, const std::string&), const char* classNameA, const char* functionA,
                const char* revisionA);

  std::string idM;
};

#define KQCMD_DESTROY_COMMAND(Class)                                 \
  class Class : public DestroyObject {                               \
  public:                                                            \
    Class() = default;                                               \
    explicit Class(CommandData* dataA) : DestroyObject(dataA) {}     \
    void init(const char** attributesA) override;                    \
    float execute() override;                                        \
  };

KQCMD_DESTROY_COMMAND(DestroyDepthImage)
KQCMD_DESTROY_COMMAND(DestroyDepthModel)
KQCMD_DESTROY_COMMAND(DestroyDerotation)
KQCMD_DESTROY_COMMAND(DestroyEyeFinder)
KQCMD_DESTROY_COMMAND(DestroyFacialFeaturePoints)
KQCMD_DESTROY_COMMAND(DestroyFeatureImage)
KQCMD_DESTROY_COMMAND(DestroyGraph)
KQCMD_DESTROY_COMMAND(DestroyImage)
KQCMD_DESTROY_COMMAND(DestroyMatchConstraint)
KQCMD_DESTROY_COMMAND(DestroyRenderer)
KQCMD_DESTROY_COMMAND(DestroyRoi)
KQCMD_DESTROY_COMMAND(DestroySubspaceTrafo)
KQCMD_DESTROY_COMMAND(DestroyTransform)
#undef KQCMD_DESTROY_COMMAND

}  // namespace kqcmd
