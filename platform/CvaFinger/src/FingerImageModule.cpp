#include "CvaFinger/FingerImageModule.h"
#include "Registry.h"
#include "SlapLibraryModule.h"

#include <stdexcept>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using RegisteredImageModule = wtfpt::detail::Registry<wtfpt::FingerImageModule>;

[[noreturn]] void imageWorkNotOffered(const char* operationA) {
  throw std::runtime_error(std::string("The registered finger image module does not offer ") + operationA);
}
}  // namespace

namespace wtfpt {

FingerImageModule::~FingerImageModule() = default;

void FingerImageModule::initSlapSegmentation() {}
void FingerImageModule::segmentSlap(const SlapSegmentation&, const SlapAutoSegmentation&) {
  imageWorkNotOffered("slap segmentation");
}
void FingerImageModule::segmentSlapManually(const SlapSegmentation&, int) { imageWorkNotOffered("manual slap segmentation"); }
void FingerImageModule::checkSlapQuality(const wtimg::ByteImage&, int*) { imageWorkNotOffered("slap quality checks"); }
void FingerImageModule::rateFingerImage(const wtimg::Image&, int&, float&, unsigned, unsigned, int) {
  imageWorkNotOffered("NFIQ rating");
}

void registerFingerImageModule(std::shared_ptr<FingerImageModule> moduleA) {
  RegisteredImageModule::set(std::move(moduleA));
}

std::shared_ptr<FingerImageModule> registeredFingerImageModule() { return RegisteredImageModule::get(); }

std::shared_ptr<FingerImageModule> detail::requireFingerImageModule() {
  if (auto module = RegisteredImageModule::get()) return module;
  static const std::shared_ptr<FingerImageModule> defaultModule = std::make_shared<SlapLibraryModule>();
  return defaultModule;
}

}  // namespace wtfpt
