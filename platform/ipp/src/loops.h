// Row loops over checked views, shared by the element-wise primitives.
#pragma once

#include "platform/ipp/types.h"

namespace platform::ipp::detail {

inline bool SameSize(const IppiRect& a, const IppiRect& b) {
  return a.width == b.width && a.height == b.height;
}

template <class... V>
IppStatus CheckAll(const V&... views) {
  IppStatus status = kOk;
  ((status = status != kOk ? status : Check(views)), ...);
  return status;
}

// dst(x) = f(src(x)) for every sample; f returns the status a sample earns (kOk or a warning).
template <class S, class D, class F>
IppStatus Map(View<const S> src, View<D> dst, F f) {
  if (IppStatus s = CheckAll(src, dst); s != kOk) return s;
  if (!SameSize(src.rect, dst.rect) || src.image.channels != dst.image.channels)
    return kErrSizeMismatch;
  IppStatus result = kOk;
  int n = src.width() * src.image.channels;
  for (int y = 0; y < src.height(); ++y) {
    const S* s = src.row(y);
    D* d = dst.row(y);
    for (int x = 0; x < n; ++x) {
      IppStatus w = f(s[x], d[x]);
      if (w != kOk) result = w;
    }
  }
  return result;
}

template <class A, class B, class D, class F>
IppStatus Map2(View<const A> a, View<const B> b, View<D> dst, F f) {
  if (IppStatus s = CheckAll(a, b, dst); s != kOk) return s;
  if (!SameSize(a.rect, b.rect) || !SameSize(a.rect, dst.rect) ||
      a.image.channels != b.image.channels || a.image.channels != dst.image.channels)
    return kErrSizeMismatch;
  IppStatus result = kOk;
  int n = a.width() * a.image.channels;
  for (int y = 0; y < a.height(); ++y) {
    const A* pa = a.row(y);
    const B* pb = b.row(y);
    D* d = dst.row(y);
    for (int x = 0; x < n; ++x) {
      IppStatus w = f(pa[x], pb[x], d[x]);
      if (w != kOk) result = w;
    }
  }
  return result;
}

}  // namespace platform::ipp::detail
