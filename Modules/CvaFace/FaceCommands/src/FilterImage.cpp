#include "FaceCommands/ImageCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "CommandImaging.h"
#include "Matrix/Matrix"

#include "CvaImage/ByteImage.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "platform/ipp/filters.h"

#include <memory>
#include <vector>

namespace kqcmd {

std::span<const Attribute<FilterImage>> FilterImage::attributes() {
  static constexpr Attribute<FilterImage> rowsC[] = {
      {"destImageId", &FilterImage::destImageIdM, requiredAs("\t destImageId unspecified.\n")},
      {"srcImageId", &FilterImage::srcImageIdM, requiredAs("\t srcImageId unspecified.\n")},
      {"matrixId", &FilterImage::matrixIdM, requiredAs("\t matrixId unspecified.\n")},
      {"addValue", &FilterImage::addValueM, optionalC, "0"},
      {"mulValue", &FilterImage::mulValueM, optionalC, "1"},
  };
  return rowsC;
}

void FilterImage::checkAttributes() {
  TableCommand::checkAttributes();
  // The destination id is cleared before the source is read.
  if (!destImageIdM.empty() && destImageIdM == srcImageIdM) errorM += "\t destImageId equals srcImageId.\n";
}

float FilterImage::filter() {
  // Named as callers and logs know it.
  const char* function = "kqcmd::FilterImage::execute";
  const wtimg::Image* source = dataM->getImageById(srcImageIdM);
  const wtmtx::Matrix* kernel = dataM->getMatrixById(matrixIdM);
  dataM->destroyImage(destImageIdM);
  if (source->type() != wtimg::byteImage)
    throwError("Image type is not supported in this command.", nullptr, {.function = function});
  if (source->channelSequence() != wtimg::channelSequenceGray)
    throwError("Image channelSequence is not supported in this command.", nullptr, {.function = function});
  if (source->padded())
    throwError("rowPadding: " + std::to_string(source->rowPadding()) +
                   ", colPadding: " + std::to_string(source->colPadding()) + " not supported for input image.",
               nullptr, {.function = function});
  const unsigned kW = kernel->width(), kH = kernel->height();
  if (kH % 2 == 0) throwError("number of rows of the matrix must be uneven.", nullptr, {.function = function});
  if (kW % 2 == 0) throwError("number of columns of the matrix must be uneven.", nullptr, {.function = function});
  std::unique_ptr<wtimg::Image> destination(source->deepCopy());
  // The kernel's region, packed row by row.
  std::vector<float> taps(std::size_t(kW) * kH);
  for (unsigned y = 0; y < kH; ++y)
    for (unsigned x = 0; x < kW; ++x) taps[std::size_t(y) * kW + x] = kernel->value(x, y);
  const unsigned w = source->width(), h = source->height(), half = kW / 2;
  if (w >= 2 && h >= 2) {
    // The source block from (half, half) to the second-last column and row, 0 elsewhere.
    const unsigned fw = w - 1, fh = h - 1;
    std::vector<float> block(std::size_t(fw) * fh, 0.0f), filtered(std::size_t(fw) * fh, 0.0f);
    for (unsigned y = half; y < fh; ++y)
      for (unsigned x = half; x < fw; ++x) block[std::size_t(y) * fw + x] = float(*source->data(x, y, 0));
    namespace ipp = platform::ipp;
    detail::checkIpp(ipp::Convolve(ipp::Whole(ipp::Packed<const float>(block.data(), int(fw), int(fh))),
                                   ipp::Whole(ipp::Packed(filtered.data(), int(fw), int(fh))), taps.data(),
                                   {int(kW), int(kH)}, {int(half), int(half)}),
                     {.function = function});
    const bool scale = !(mulValueM > 0.99999f && mulValueM < 1.000001f);
    const bool shift = !(addValueM > -0.00001f && addValueM < 0.00001f);
    for (unsigned y = 0; y < fh; ++y) {
      for (unsigned x = 0; x < fw; ++x) {
        float value = filtered[std::size_t(y) * fw + x];
        if (scale) value *= mulValueM;
        if (shift) value += addValueM;
        *destination->data(x, y, 0) = detail::saturatedByte(value);
      }
    }
  }
  dataM->addImage(destImageIdM, destination.release(), nullptr, nullptr, 0, 0);
  return 1.0f;
}

float FilterImage::execute() {
  std::string text;
  try {
    return filter();
  } catch (const kqxcp::Exception& e) {
    text = std::string("FilterImage::execute() : ") + "\nkqxcp::Exception caught!\n\n" + detail::fullText(e);
  } catch (...) {
    text = std::string("FilterImage::execute() : ") + "\nunknown exception caught!\n";
  }
  kqntc::error << text << kqntc::notify;
  throwError(text, nullptr);
}

}  // namespace kqcmd
