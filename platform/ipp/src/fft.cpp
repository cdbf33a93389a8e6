#include "platform/ipp/fft.h"

#include <fftw3.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace platform::ipp {
namespace {

// FFTW's planner is not thread-safe; executing finished plans is.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

struct Buffer {
  explicit Buffer(std::size_t n) : data(fftwf_alloc_complex(n)) {}
  ~Buffer() { fftwf_free(data); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  fftwf_complex* data;
};

}  // namespace

struct Fft2D::Plans {
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;
  ~Plans() {
    std::lock_guard lock(PlannerMutex());
    if (forward) fftwf_destroy_plan(forward);
    if (inverse) fftwf_destroy_plan(inverse);
  }
};

Fft2D::Fft2D(int width, int height, FftScaling scaling, std::unique_ptr<Plans> plans)
    : width_(width), height_(height), scaling_(scaling), plans_(std::move(plans)) {}

Fft2D::~Fft2D() = default;

IppStatus Fft2D::Create(int orderX, int orderY, FftScaling scaling, std::unique_ptr<Fft2D>* plan) {
  if (plan == nullptr) return kErrNullPointer;
  if (orderX < 0 || orderY < 0 || orderX > kMaxOrder || orderY > kMaxOrder) return kErrBadArgument;
  if (scaling != FftScaling::kNone && scaling != FftScaling::kForwardByN && scaling != FftScaling::kInverseByN)
    return kErrBadArgument;
  int width = 1 << orderX, height = 1 << orderY;
  Buffer work(static_cast<std::size_t>(width) * height);
  if (work.data == nullptr) return kErrNoMemory;
  auto plans = std::make_unique<Plans>();
  {
    std::lock_guard lock(PlannerMutex());
    plans->forward = fftwf_plan_dft_2d(height, width, work.data, work.data, FFTW_FORWARD, FFTW_ESTIMATE);
    plans->inverse = fftwf_plan_dft_2d(height, width, work.data, work.data, FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  if (plans->forward == nullptr || plans->inverse == nullptr) return kErrNoMemory;
  plan->reset(new Fft2D(width, height, scaling, std::move(plans)));
  return kOk;
}

IppStatus Fft2D::Forward(const Complex32f* src, int srcStepBytes, Complex32f* dst, int dstStepBytes) const {
  return Run(true, src, srcStepBytes, dst, dstStepBytes);
}

IppStatus Fft2D::Inverse(const Complex32f* src, int srcStepBytes, Complex32f* dst, int dstStepBytes) const {
  return Run(false, src, srcStepBytes, dst, dstStepBytes);
}

IppStatus Fft2D::Run(bool forward, const Complex32f* src, int srcStep, Complex32f* dst, int dstStep) const {
  if (src == nullptr || dst == nullptr) return kErrNullPointer;
  const int rowBytes = width_ * static_cast<int>(sizeof(Complex32f));
  if ((height_ > 1 && (srcStep < rowBytes || dstStep < rowBytes)) || srcStep % sizeof(float) != 0 ||
      dstStep % sizeof(float) != 0)
    return kErrStep;
  // The transform runs in an aligned buffer of its own, so plans see the
  // alignment they were made for and src and dst may overlap.
  Buffer work(static_cast<std::size_t>(width_) * height_);
  if (work.data == nullptr) return kErrNoMemory;
  for (int y = 0; y < height_; ++y)
    std::memcpy(work.data + static_cast<std::size_t>(y) * width_,
                reinterpret_cast<const std::uint8_t*>(src) + static_cast<std::int64_t>(y) * srcStep, rowBytes);
  fftwf_execute_dft(forward ? plans_->forward : plans_->inverse, work.data, work.data);
  bool scale = forward ? scaling_ == FftScaling::kForwardByN : scaling_ == FftScaling::kInverseByN;
  const float factor = 1.0f / (static_cast<float>(width_) * static_cast<float>(height_));
  for (int y = 0; y < height_; ++y) {
    fftwf_complex* row = work.data + static_cast<std::size_t>(y) * width_;
    auto* out = reinterpret_cast<Complex32f*>(reinterpret_cast<std::uint8_t*>(dst) + static_cast<std::int64_t>(y) * dstStep);
    for (int x = 0; x < width_; ++x)
      out[x] = scale ? Complex32f{row[x][0] * factor, row[x][1] * factor} : Complex32f{row[x][0], row[x][1]};
  }
  return kOk;
}

}  // namespace platform::ipp
