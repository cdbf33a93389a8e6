// The engine object's matcher search range and sensor settings, held to the
// ranges the matcher takes. Not safe for concurrent use of one object.
#pragma once

#include <cstdint>

namespace finger6 {

struct SearchParams {
  std::uint16_t angle = 0;         // degrees
  std::uint16_t displacement = 0;  // millimetres
  std::int32_t speed = 0;          // 0, 1 or 2
};

struct SensorParams {
  std::uint32_t sensorNumber = 0;
  std::int32_t timeOut = -1;  // -1: none
};

class SearchSettings {
 public:
  // 8 for a null record; else clamps angle to 30..180, displacement to 2..25
  // and speed to 0..2, and answers 0.
  std::int32_t setSearchParams(const SearchParams* params);
  // 8 for a null record; a negative time-out is stored as -1.
  std::int32_t setSensorParams(const SensorParams* params);

  const SearchParams& search() const { return search_; }
  const SensorParams& sensor() const { return sensor_; }
  // Displacement in pixels at 500 ppi.
  std::uint16_t displacementPixels() const { return displacementPixels_; }

 private:
  SearchParams search_{180, 10, 0};
  std::uint16_t displacementPixels_ = 196;
  SensorParams sensor_;
};

}  // namespace finger6
