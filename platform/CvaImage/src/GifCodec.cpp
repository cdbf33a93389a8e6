// GIF through giflib: the first image of a file as RGB, interlaced or not.
#include "Codecs.h"

#include "CvaImage/Image.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kqioi::detail {
namespace {

// LZW codes of 12 bits expand to at most 4096 bytes.
constexpr std::uint64_t gifPixelsPerByteC = 4096;

// The read position in the caller's bytes, which are not copied. at stays within 0..size, so size
// - at cannot wrap.
struct MemoryInput {
  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t at = 0;
};

int readGifBytes(GifFileType* gifA, GifByteType* bufferA, int countA) {
  auto* input = static_cast<MemoryInput*>(gifA->UserData);
  // Near the end fewer bytes than asked are delivered, and the short count tells giflib that the
  // data ran out. A negative request counts as 0.
  const std::size_t count = std::min<std::size_t>(std::size_t(std::max(countA, 0)), input->size - input->at);
  std::memcpy(bufferA, input->bytes + input->at, count);
  input->at += count;
  return static_cast<int>(count);
}

// Closes the decoder on every way out, including the exceptions thrown while decoding. Copying is
// disabled because two handles would close the same decoder twice.
struct GifHandle {
  GifFileType* gif = nullptr;
  GifHandle() = default;
  GifHandle(const GifHandle&) = delete;
  GifHandle& operator=(const GifHandle&) = delete;
  ~GifHandle() {
    int ignored = 0;
    if (gif != nullptr) DGifCloseFile(gif, &ignored);
  }
};

// giflib's text of an error code; it has none for some codes.
std::string errorText(int errorA) {
  const char* text = GifErrorString(errorA);
  return text != nullptr ? text : "giflib error " + std::to_string(errorA);
}

// Reads the error from the open decoder, so handleA.gif must not be null; a failed open is
// reported by readGif() itself.
[[noreturn]] void failWith(const GifHandle& handleA, const char* whatA) {
  fail(gifReadC, std::string(whatA) + ": " + errorText(handleA.gif->Error));
}

void skipExtension(const GifHandle& handleA) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(handleA.gif, &code, &block) == GIF_ERROR) failWith(handleA, "bad extension");
  // An extension is a chain of blocks ended by a null block. All have to be consumed, although
  // their content is dropped, to reach the next record.
  while (block != nullptr)
    if (DGifGetExtensionNext(handleA.gif, &block) == GIF_ERROR) failWith(handleA, "bad extension");
}

// The palette indices of the image whose descriptor was just read, rows top down.
std::vector<GifByteType> readIndices(const GifHandle& handleA, std::size_t sizeA) {
  const GifImageDesc& desc = handleA.gif->Image;
  // Checked before the buffer below is allocated, since the header alone sets these sizes.
  // Negative sides become 0 and are refused.
  checkDecodeSize(gifReadC, std::uint64_t(std::max(desc.Width, 0)), std::uint64_t(std::max(desc.Height, 0)), sizeA,
                  gifPixelsPerByteC);
  const int width = desc.Width, height = desc.Height;
  std::vector<GifByteType> indices(std::size_t(width) * height);
  auto readRow = [&](int rowA) {
    if (DGifGetLine(handleA.gif, indices.data() + std::size_t(rowA) * width, width) == GIF_ERROR)
      failWith(handleA, "bad image data");
  };
  if (desc.Interlace) {
    // Interlaced rows arrive in four passes and are stored at their final place: for 10 rows the
    // order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    constexpr int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int row = starts[pass]; row < height; row += steps[pass]) readRow(row);
  } else {
    for (int row = 0; row < height; ++row) readRow(row);
  }
  return indices;
}

}  // namespace

ImagePtr readGif(const std::uint8_t* bytesA, std::size_t sizeA) {
  // Declared before the handle and so destroyed after it, because the decoder holds a pointer to
  // it as its user data.
  MemoryInput input{bytesA, sizeA, 0};
  GifHandle handle;
  int error = 0;
  handle.gif = DGifOpen(&input, readGifBytes, &error);
  if (handle.gif == nullptr) fail(gifReadC, errorText(error));
  // Leaves only by returning the first image or by throwing.
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(handle.gif, &record) == GIF_ERROR) failWith(handle, "bad record");
    if (record == TERMINATE_RECORD_TYPE) fail(gifReadC, "the file holds no image");
    if (record == EXTENSION_RECORD_TYPE) {
      skipExtension(handle);
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(handle.gif) == GIF_ERROR) failWith(handle, "bad image descriptor");
      const std::vector<GifByteType> indices = readIndices(handle, sizeA);
      // The image's own colour table takes precedence over the one shared by the file.
      const ColorMapObject* map =
          handle.gif->Image.ColorMap != nullptr ? handle.gif->Image.ColorMap : handle.gif->SColorMap;
      if (map == nullptr || map->Colors == nullptr) fail(gifReadC, "the image has no colour table");
      // Takes the size of the image itself, not of the GIF's logical screen.
      ImagePtr image = newImage(unsigned(handle.gif->Image.Width), unsigned(handle.gif->Image.Height), 3);
      std::uint8_t* out = image->pixelPtr();
      for (GifByteType index : indices) {
        // A table may have fewer than 256 entries, so each index is checked before the lookup.
        if (index >= map->ColorCount) fail(gifReadC, "colour index " + std::to_string(index) + " out of range");
        const GifColorType& colour = map->Colors[index];
        *out++ = colour.Red, *out++ = colour.Green, *out++ = colour.Blue;
      }
      return image;
    }
  }
}

}  // namespace kqioi::detail
