// OpenCV's OpenCL path is switched off on every thread that enters this
// library, before its first OpenCV call there: results come from the CPU path
// alone (the same on every machine), and OpenCV never loads the OpenCL
// runtime library into the process. The switch is per thread in OpenCV.
#pragma once

#include <opencv2/core/ocl.hpp>

namespace tevlib {

inline void useCpuOnly() {
  thread_local const bool switchedOff = [] {
    cv::ocl::setUseOpenCL(false);
    return true;
  }();
  (void)switchedOff;
}

}  // namespace tevlib
