// The public interface's grey image filled from a view, in one place: the
// struct's layout is the interface's and has no stride, and its buffer is
// writable by type only; the pixels stay the engine's.
#pragma once

#include "Calder/VoltraTypes.h"
#include "platform/common/GreyView.h"

namespace Calder {

// REQUIRES: the view's rows are packed (stride equal to width).
inline CldVoltraGrayImage ToCldGrayImage(const platform::GreyView& view) {
  return {const_cast<unsigned char*>(view.pixels), view.width, view.height};
}

}  // namespace Calder
