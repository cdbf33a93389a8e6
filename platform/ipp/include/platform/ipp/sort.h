// In-place sorts of vectors. Float NaNs go last in either direction.
// The index forms sort values and report where each came from; equal values
// keep their original order.
#pragma once

#include <cstdint>

#include "platform/ipp/types.h"

namespace platform::ipp {

IppStatus SortAscending(float* data, int length);
IppStatus SortDescending(float* data, int length);
IppStatus SortAscending(double* data, int length);
IppStatus SortDescending(double* data, int length);
IppStatus SortAscending(std::int32_t* data, int length);
IppStatus SortDescending(std::int32_t* data, int length);
IppStatus SortAscending(std::int16_t* data, int length);
IppStatus SortDescending(std::int16_t* data, int length);
IppStatus SortAscending(std::uint8_t* data, int length);
IppStatus SortDescending(std::uint8_t* data, int length);

// Sorts data in place; index[i] = original position of the value now at i.
IppStatus SortIndexAscending(float* data, int* index, int length);
IppStatus SortIndexDescending(float* data, int* index, int length);

}  // namespace platform::ipp
