#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "core/RWLock.h"
#include "platform/common/FloatingPointScope.h"

#include <map>
#include <set>
#include <sstream>

namespace cvb {
namespace {

// The live handles in ascending order of address.
struct Registry {
  wtsys::RWLock lockM;
  std::set<const BaseStruct*> handlesM;
};

Registry& registry() {
  // Never destroyed: handles may outlive static destruction order.
  static Registry* registryS = new Registry;
  return *registryS;
}

[[maybe_unused]] const Registry& registryAtLoad = registry();

}  // namespace

void registerHandle(BaseStruct* handleA) {
  Registry& reg = registry();
  wtsys::RWLockGuard guard(reg.lockM);
  reg.handlesM.insert(handleA);
}

BaseStruct::~BaseStruct() {
  Registry& reg = registry();
  wtsys::RWLockGuard guard(reg.lockM);
  reg.handlesM.erase(this);
}

BaseStruct* BaseStruct::addReference() {
  wtsys::RWLockGuard guard(registry().lockM);
  ++referenceCountM;
  return this;
}

void releaseReference(BaseStruct* handleA) {
  if (handleA == nullptr) return;
  bool last = false;
  {
    Registry& reg = registry();
    wtsys::RWLockGuard guard(reg.lockM);
    if (reg.handlesM.count(handleA) == 0 || handleA->referenceCountM <= 0) return;
    last = --handleA->referenceCountM <= 0;
    // Out of the registry before its destructors run.
    if (last) reg.handlesM.erase(handleA);
  }
  if (!last) return;
  // A destructor's work runs as the frame's would: under the library's state.
  const platform::fp::FloatingPointScope floatingPoint(platform::fp::libraryStateC);
  delete handleA;
}

bool releaseUnlessLastReferenceCopy(BaseStruct* handleA) {
  bool last = false;
  {
    Registry& reg = registry();
    wtsys::RWLockGuard guard(reg.lockM);
    if (reg.handlesM.count(handleA) == 0 || handleA->referenceCountM <= 0) return false;
    if (handleA->referenceCopyM && handleA->referenceCountM == 1) return false;
    last = --handleA->referenceCountM <= 0;
    if (last) reg.handlesM.erase(handleA);
  }
  if (last) delete handleA;
  return true;
}

BaseStruct* findHandle(const void* addressA) {
  if (addressA == nullptr) return nullptr;
  Registry& reg = registry();
  auto* handle = static_cast<BaseStruct*>(const_cast<void*>(addressA));
  wtsys::RWLockGuard guard(reg.lockM);
  // A handle whose last reference is gone is on its way out.
  if (reg.handlesM.count(handle) == 0 || handle->referenceCountM <= 0) return nullptr;
  return handle;
}

void handOutReferenceCopy(BaseStruct* heldA, void** variableA) {
  releaseVariable(variableA);
  heldA->addReference();
  heldA->referenceCopyM = true;
  *variableA = heldA;
}

void releaseVariable(void** variableA) {
  if (variableA == nullptr) return;
  releaseReference(findHandle(*variableA));
  *variableA = nullptr;
}

const char* objectInformation(int levelA) {
  Registry& reg = registry();
  wtsys::RWLockGuard guard(reg.lockM);
  const char* ruleC = "===================";
  std::ostringstream out;
  std::map<std::string, long long> countByClass;
  if (levelA > 0) out << ruleC << " All Objects " << ruleC << "\n";
  for (const BaseStruct* handle : reg.handlesM) {
    if (levelA > 0) out << handle->referenceCountM << "\t" << handle->className() << "\n";
    countByClass[handle->className()] += handle->referenceCountM;
  }
  out << ruleC << " Summary " << ruleC << "\n";
  for (const auto& [name, count] : countByClass) out << count << "\t" << name << "\n";
  out << ruleC << "\n";
  // Each thread reads its own last report: another caller cannot replace it.
  thread_local std::string report;
  report = out.str();
  return report.c_str();
}

}  // namespace cvb
