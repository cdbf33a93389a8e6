#include "FaceCommands/CreateDerotation.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "CvaImage/CepstrumSymmetryDerotation.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <memory>

namespace kqcmd {

bool CreateDerotation::readAttribute(const std::string& nameA, const char* valueA) {
  const std::string value = valueA;
  if (nameA == "derotationId") derotationIdM = value;
  if (nameA == "derotationMode") derotationModeM = detail::leadingInt(value);
  if (nameA == "fftOrder") fftOrderM = detail::leadingInt(value);
  if (nameA == "heightOffsetFactorLow") heightOffsetFactorLowM = float(detail::leadingDouble(value));
  if (nameA == "heightOffsetFactorHigh") heightOffsetFactorHighM = float(detail::leadingDouble(value));
  if (nameA == "minDerotationAngle") minDerotationAngleM = float(detail::leadingDouble(value));
  if (nameA == "maxDerotationAngle") maxDerotationAngleM = float(detail::leadingDouble(value));
  if (nameA == "useErosion") useErosionM = value == "true";
  return true;
}

float CreateDerotation::execute() {
  try {
    auto derotation = std::make_unique<kqipp::CepstrumSymmetryDerotation>(
        fftOrderM, double(heightOffsetFactorLowM), double(heightOffsetFactorHighM), derotationModeM,
        double(minDerotationAngleM), double(maxDerotationAngleM), useErosionM);
    derotation->init();
    dataM->addDerotation(derotationIdM, Owned<kqipp::CepstrumSymmetryDerotation>(std::move(derotation)));
    return 1.0f;
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "CreateDerotation::execute() : " << "\n\nkqxcp::Exception caught!\n\n" << detail::fullText(e)
                 << kqntc::notify;
    throw;
  } catch (const std::exception& e) {
    // The derotation refuses a setting out of its range with a standard exception.
    kqntc::error << "CreateDerotation::execute() :" << "\n\nunknown exception caught!\n" << kqntc::notify;
    throwError("CreateDerotation::execute(): derotation " + derotationIdM + ": " + e.what(), nullptr);
  } catch (...) {
    kqntc::error << "CreateDerotation::execute() :" << "\n\nunknown exception caught!\n" << kqntc::notify;
    throw;
  }
}

}  // namespace kqcmd
