#include "Command/CreateFeatureArray.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include <memory>

namespace kqcmd {

void CreateFeatureArray::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "featureArrayId") {
      featureArrayIdM = a[1];
    } else if (name == "size") {
      sizeM = detail::leadingInt(a[1]);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  // An array of no floats has no use; a negative size has no array.
  if (sizeM <= 0) error += "\tsize " + std::to_string(sizeM) + " invalid (must be > 0).\n";
  if (!error.empty()) dataM->addErrorString("CreateFeatureArray::init(...)\n\terror message    :\n" + error);
}

float CreateFeatureArray::execute() {
  const std::string head = "\nfeatureArrayId  : " + featureArrayIdM + "\nsize            : " + std::to_string(sizeM);
  try {
    if (sizeM <= 0) throwError("size " + std::to_string(sizeM) + " invalid (must be > 0)", nullptr);
    std::unique_ptr<float[]> values(new float[std::size_t(sizeM)]());
    auto array = std::make_unique<CommandData::FeatureArray>();
    array->values = values.get();
    array->size = std::uint32_t(sizeM);
    dataM->addFeatureArray(featureArrayIdM, Owned<CommandData::FeatureArray>(std::move(array)));
    values.release();  // freed by the registry with the record
  } catch (const kqxcp::Exception& e) {
    throwError(head + "\nkqxcp::Exception caught!\n" + detail::fullText(e), nullptr);
  } catch (...) {
    throwError(head + "\nunknown exception caught!\n", nullptr);
  }
  return 1.0f;
}

}  // namespace kqcmd
