/*
 * Computes two-dimensional complex FFTs in single precision with FFTW: first along the rows, then
 * along the columns. Create builds a row plan and a column plan for both directions, and Run
 * applies them to buffers other than those they were planned on. A transform copies the source
 * into per-thread memory, transforms it there and writes the destination while copying the
 * finished columns back, which is also where scaling happens. Plans stay unchanged after creation
 * and work memory belongs to the calling thread, so concurrent transforms share nothing they write
 * to.
 */
#include "platform/ipp/fft.h"

#include <fftw3.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::ipp {
namespace {

// FFTW's planner is not thread-safe; executing finished plans is.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Owns the arrays that Create plans on and frees them when Create returns. A failed allocation
// leaves `data` null, which Create tests before planning.
struct Buffer {
  explicit Buffer(std::size_t n) : data(fftwf_alloc_complex(n)) {}
  ~Buffer() { fftwf_free(data); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  fftwf_complex* data;
};

// Per-thread work memory kept between calls: fresh pages fault on every transform.
fftwf_complex* Scratch(int slot, std::size_t n) {
  // Slot 0 holds the whole image, slot 1 one block of columns. A slot grows but never shrinks, and
  // growing discards its contents, so a pointer from here holds until the same thread asks that
  // slot for more.
  struct Slots {
    fftwf_complex* data[2] = {nullptr, nullptr};
    std::size_t size[2] = {0, 0};
    ~Slots() {
      for (fftwf_complex* p : data) fftwf_free(p);
    }
  };
  thread_local Slots slots;
  if (slots.size[slot] < n) {
    fftwf_free(slots.data[slot]);
    slots.data[slot] = fftwf_alloc_complex(n);
    // Recording size 0 after a failed allocation makes the next call try again instead of
    // returning null as if it were large enough.
    slots.size[slot] = slots.data[slot] != nullptr ? n : 0;
  }
  return slots.data[slot];
}

}  // namespace

// Rows are transformed in place; columns in blocks of kBlock, copied into a
// contiguous buffer first (strided power-of-two columns defeat the caches).
struct Fft2D::Plans {
  static constexpr int kBlock = 16;
  // The smaller of kBlock and the width. Both are powers of two, so blocks divide the width
  // evenly: width 64 takes four blocks of 16, width 4 a single block of 4.
  int block = 1;
  fftwf_plan rows[2] = {nullptr, nullptr};     // [inverse?]
  fftwf_plan columns[2] = {nullptr, nullptr};
  ~Plans() {
    std::lock_guard lock(PlannerMutex());
    for (fftwf_plan p : {rows[0], rows[1], columns[0], columns[1]})
      if (p) fftwf_destroy_plan(p);
  }
};

Fft2D::Fft2D(int width, int height, FftScaling scaling, std::unique_ptr<Plans> plans)
    : width_(width), height_(height), scaling_(scaling), plans_(std::move(plans)) {}

Fft2D::~Fft2D() = default;

IppStatus Fft2D::Create(int orderX, int orderY, FftScaling scaling, std::unique_ptr<Fft2D>* plan) {
  if (plan == nullptr) return kErrNullPointer;
  // Tested before the shifts below, which are undefined for negative orders.
  if (orderX < 0 || orderY < 0 || orderX > kMaxOrder || orderY > kMaxOrder) return kErrBadArgument;
  if (scaling != FftScaling::kNone && scaling != FftScaling::kForwardByN && scaling != FftScaling::kInverseByN)
    return kErrBadArgument;
  int width = 1 << orderX, height = 1 << orderY;
  auto plans = std::make_unique<Plans>();
  plans->block = std::min(Plans::kBlock, width);
  Buffer work(static_cast<std::size_t>(width) * height), columns(static_cast<std::size_t>(plans->block) * height);
  if (work.data == nullptr || columns.data == nullptr) return kErrNoMemory;
  {
    std::lock_guard lock(PlannerMutex());
    for (int inverse = 0; inverse < 2; ++inverse) {
      int sign = inverse ? FFTW_BACKWARD : FFTW_FORWARD;
      // One plan covers all rows: `height` transforms of length `width`, starting `width` elements
      // apart. For 8 x 4 they start at elements 0, 8, 16 and 24.
      plans->rows[inverse] = fftwf_plan_many_dft(1, &width, height, work.data, nullptr, 1, width, work.data, nullptr,
                                                 1, width, sign, FFTW_ESTIMATE);
      // Here the columns already lie end to end, column b starting at b * height, so the stride is
      // 1 as for rows.
      plans->columns[inverse] = fftwf_plan_many_dft(1, &height, plans->block, columns.data, nullptr, 1, height,
                                                    columns.data, nullptr, 1, height, sign, FFTW_ESTIMATE);
    }
  }
  // The planner lock must be released by now: on this return ~Plans takes the same mutex, which is
  // not recursive, to destroy the plans that were made.
  for (fftwf_plan p : {plans->rows[0], plans->rows[1], plans->columns[0], plans->columns[1]})
    if (p == nullptr) return kErrNoMemory;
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
  // With a single row the step is never used to reach another one, so only its divisibility by the
  // float size is checked.
  if ((height_ > 1 && (srcStep < rowBytes || dstStep < rowBytes)) || srcStep % sizeof(float) != 0 ||
      dstStep % sizeof(float) != 0)
    return kErrStep;
  // The transform runs in aligned memory of its own, so plans see the
  // alignment they were made for and src and dst may overlap.
  fftwf_complex* work = Scratch(0, static_cast<std::size_t>(width_) * height_);
  if (work == nullptr) return kErrNoMemory;
  for (int y = 0; y < height_; ++y)
    std::memcpy(work + static_cast<std::size_t>(y) * width_,
                reinterpret_cast<const std::uint8_t*>(src) + static_cast<std::int64_t>(y) * srcStep, rowBytes);
  const int inverse = forward ? 0 : 1, block = plans_->block;
  fftwf_execute_dft(plans_->rows[inverse], work, work);
  fftwf_complex* columns = Scratch(1, static_cast<std::size_t>(block) * height_);
  // Nothing has been written to dst yet, so a failed allocation leaves it as it was.
  if (columns == nullptr) return kErrNoMemory;
  // FFTW normalises neither direction: forward then inverse multiplies the data by width * height.
  // The factor undoes this in the direction chosen at creation, 1/32 for 8 x 4.
  const bool scale = forward ? scaling_ == FftScaling::kForwardByN : scaling_ == FftScaling::kInverseByN;
  const float factor = 1.0f / (static_cast<float>(width_) * static_cast<float>(height_));
  // src is wholly in work by now, so the columns go straight to dst even
  // when dst is src.
  for (int x0 = 0; x0 < width_; x0 += block) {
    // Transposes the block: the element at row y of column x0 + b goes to b * height_ + y, the
    // layout the column plan expects.
    for (int y = 0; y < height_; ++y)
      for (int b = 0; b < block; ++b)
        std::memcpy(columns[b * height_ + y], work[std::size_t(y) * width_ + x0 + b], sizeof(fftwf_complex));
    fftwf_execute_dft(plans_->columns[inverse], columns, columns);
    for (int y = 0; y < height_; ++y) {
      auto* out = reinterpret_cast<Complex32f*>(reinterpret_cast<std::uint8_t*>(dst) + static_cast<std::int64_t>(y) * dstStep) + x0;
      if (scale) {
        for (int b = 0; b < block; ++b)
          out[b] = Complex32f{columns[b * height_ + y][0] * factor, columns[b * height_ + y][1] * factor};
      } else {
        for (int b = 0; b < block; ++b) out[b] = Complex32f{columns[b * height_ + y][0], columns[b * height_ + y][1]};
      }
    }
  }
  return kOk;
}

}  // namespace platform::ipp
