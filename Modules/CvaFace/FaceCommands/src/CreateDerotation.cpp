#include "FaceCommands/CreateDerotation.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "CvaImage/CepstrumSymmetryDerotation.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <memory>

namespace kqcmd {

std::span<const Attribute<CreateDerotation>> CreateDerotation::attributes() {
  static constexpr Attribute<CreateDerotation> rowsC[] = {
      {"derotationId", &CreateDerotation::derotationIdM},
      {"derotationMode", &CreateDerotation::readDerotationMode},
      {"fftOrder", &CreateDerotation::readFftOrder},
      {"heightOffsetFactorLow", &CreateDerotation::readHeightOffsetFactorLow},
      {"heightOffsetFactorHigh", &CreateDerotation::readHeightOffsetFactorHigh},
      {"minDerotationAngle", &CreateDerotation::readMinDerotationAngle},
      {"maxDerotationAngle", &CreateDerotation::readMaxDerotationAngle},
      {"useErosion", &CreateDerotation::readUseErosion},
  };
  return rowsC;
}

void CreateDerotation::readDerotationMode(const char* valueA) {
  const std::string value = valueA;
  derotationModeM = detail::leadingInt(value);
}

void CreateDerotation::readFftOrder(const char* valueA) {
  const std::string value = valueA;
  fftOrderM = detail::leadingInt(value);
}

void CreateDerotation::readHeightOffsetFactorLow(const char* valueA) {
  const std::string value = valueA;
  heightOffsetFactorLowM = float(detail::leadingDouble(value));
}

void CreateDerotation::readHeightOffsetFactorHigh(const char* valueA) {
  const std::string value = valueA;
  heightOffsetFactorHighM = float(detail::leadingDouble(value));
}

void CreateDerotation::readMinDerotationAngle(const char* valueA) {
  const std::string value = valueA;
  minDerotationAngleM = float(detail::leadingDouble(value));
}

void CreateDerotation::readMaxDerotationAngle(const char* valueA) {
  const std::string value = valueA;
  maxDerotationAngleM = float(detail::leadingDouble(value));
}

void CreateDerotation::readUseErosion(const char* valueA) {
  const std::string value = valueA;
  useErosionM = value == "true";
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
