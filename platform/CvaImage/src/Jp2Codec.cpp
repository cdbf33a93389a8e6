// JPEG 2000 through OpenJPEG: JP2 files and bare codestreams with one grey
// or three colour components (further components, such as alpha, are
// dropped); samples of any precision are scaled to 8 bits.
#include "Codecs.h"

#include "CvaImage/Image.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kqioi::detail {
namespace {

// Wavelet code-blocks of a flat image cost a few bytes each.
constexpr std::uint64_t jp2PixelsPerByteC = 4096;

// Memory that OpenJPEG's callbacks treat as a file. Reading uses bytes and size, writing uses out,
// and at is the position for both. The skip and seek callbacks take a non-null out as the sign of
// write mode.
struct MemoryStream {
  const std::uint8_t* bytes = nullptr;
  std::string* out = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
};

OPJ_SIZE_T readJp2Bytes(void* bufferA, OPJ_SIZE_T countA, void* userA) {
  auto* stream = static_cast<MemoryStream*>(userA);
  const std::size_t count = std::min<std::size_t>(countA, stream->size - stream->at);
  // OpenJPEG expects -1, not 0, at the end of the data. The subtraction above cannot wrap because
  // skipping and seeking never move at past size while reading.
  if (count == 0) return static_cast<OPJ_SIZE_T>(-1);
  std::memcpy(bufferA, stream->bytes + stream->at, count);
  stream->at += count;
  return count;
}

OPJ_SIZE_T writeBytes(void* bufferA, OPJ_SIZE_T countA, void* userA) {
  auto* stream = static_cast<MemoryStream*>(userA);
  // Grows the string only when the write passes its end. After a seek backwards, existing bytes
  // are overwritten in place, as happens when box lengths are filled in later.
  if (stream->out->size() < stream->at + countA) stream->out->resize(stream->at + countA);
  std::memcpy(stream->out->data() + stream->at, bufferA, countA);
  stream->at += countA;
  return countA;
}

OPJ_OFF_T skipBytes(OPJ_OFF_T countA, void* userA) {
  auto* stream = static_cast<MemoryStream*>(userA);
  // A written stream has no natural end, so only a very high limit applies. Skipping forward does
  // not grow the string itself; the next write does, and resize fills the gap with zeros.
  const std::size_t limit = stream->out != nullptr ? SIZE_MAX / 2 : stream->size;
  if (countA < 0 || std::uint64_t(countA) > limit - stream->at) return -1;
  stream->at += static_cast<std::size_t>(countA);
  return countA;
}

OPJ_BOOL seekTo(OPJ_OFF_T positionA, void* userA) {
  auto* stream = static_cast<MemoryStream*>(userA);
  const std::size_t limit = stream->out != nullptr ? SIZE_MAX / 2 : stream->size;
  if (positionA < 0 || std::uint64_t(positionA) > limit) return OPJ_FALSE;
  stream->at = static_cast<std::size_t>(positionA);
  return OPJ_TRUE;
}

void onJp2Message(const char* messageA, void* userA) {
  auto* error = static_cast<std::string*>(userA);
  // Keeps only the first message, up to its line break, so that later follow-on errors do not hide
  // the cause.
  if (error->empty()) error->assign(messageA, strcspn(messageA, "\n"));
}

void ignore(const char*, void*) {}

// OpenJPEG's codec, stream and image, released together.
struct Session {
  opj_codec_t* codec = nullptr;
  opj_stream_t* stream = nullptr;
  opj_image_t* image = nullptr;
  MemoryStream memory;
  std::string error;
  // Copying is disabled because the destructor releases the handles and OpenJPEG holds the
  // addresses of memory and error. A Session must therefore stay in place once attached.
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (stream != nullptr) opj_stream_destroy(stream);
    if (codec != nullptr) opj_destroy_codec(codec);
    if (image != nullptr) opj_image_destroy(image);
  }
  // Call this after codec is created and memory is filled in: the handlers are set on the codec,
  // and the read length is taken from memory.size at this moment.
  void attach(bool readA) {
    opj_set_error_handler(codec, onJp2Message, &error);
    opj_set_warning_handler(codec, ignore, nullptr);
    opj_set_info_handler(codec, ignore, nullptr);
    stream = opj_stream_create(64 * 1024, readA ? OPJ_TRUE : OPJ_FALSE);
    if (stream == nullptr) throw std::bad_alloc();
    // The null argument means that OpenJPEG does not free memory, which belongs to this Session.
    opj_stream_set_user_data(stream, &memory, nullptr);
    if (readA) {
      opj_stream_set_user_data_length(stream, memory.size);
      opj_stream_set_read_function(stream, readJp2Bytes);
    } else {
      opj_stream_set_write_function(stream, writeBytes);
    }
    opj_stream_set_skip_function(stream, skipBytes);
    opj_stream_set_seek_function(stream, seekTo);
  }
};

// Needs a precision of 1 to 31, which readJp2 checks first. Signed samples are shifted up by half
// the range, so an 8-bit -128 becomes 0. Other precisions are scaled with rounding: a 12-bit 2048
// gives (2048 * 255 + 2047) / 4095 = 128.
std::uint8_t toByte(OPJ_INT32 valueA, const opj_image_comp_t& componentA) {
  std::int64_t value = valueA;
  if (componentA.sgnd) value += std::int64_t(1) << (componentA.prec - 1);
  const std::int64_t max = (std::int64_t(1) << componentA.prec) - 1;
  value = std::clamp<std::int64_t>(value, 0, max);
  return static_cast<std::uint8_t>(componentA.prec == 8 ? value : (value * 255 + max / 2) / max);
}

}  // namespace

ImagePtr readJp2(const std::uint8_t* bytesA, std::size_t sizeA) {
  Session jp2;
  jp2.memory.bytes = bytesA;
  jp2.memory.size = sizeA;
  // A bare codestream begins with the marker bytes FF 4F; everything else is handed to the JP2
  // decoder, which reports its own error if the data is not JP2.
  const bool bare = sizeA >= 2 && bytesA[0] == 0xFF && bytesA[1] == 0x4F;
  jp2.codec = opj_create_decompress(bare ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  if (jp2.codec == nullptr) fail(jp2ReadC, "cannot create the decoder");
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(jp2.codec, &parameters)) fail(jp2ReadC, "cannot set up the decoder");
  jp2.attach(true);
  if (!opj_read_header(jp2.stream, jp2.codec, &jp2.image) || jp2.image == nullptr)
    fail(jp2ReadC, jp2.error.empty() ? "unreadable header" : jp2.error);
  const opj_image_t& header = *jp2.image;
  if (header.numcomps == 0 || header.x1 <= header.x0 || header.y1 <= header.y0) fail(jp2ReadC, "empty image");
  // Runs on the header's dimensions before opj_decode, so a size it refuses never reaches the
  // decoding of samples.
  checkDecodeSize(jp2ReadC, header.x1 - header.x0, header.y1 - header.y0, sizeA, jp2PixelsPerByteC);
  if (!opj_decode(jp2.codec, jp2.stream, jp2.image) || !opj_end_decompress(jp2.codec, jp2.stream))
    fail(jp2ReadC, jp2.error.empty() ? "undecodable data" : jp2.error);
  const opj_image_t& decoded = *jp2.image;
  // Two components yield only the first as grey; four yield the first three.
  const unsigned channels = decoded.numcomps >= 3 ? 3 : 1;
  const unsigned width = decoded.x1 - decoded.x0, height = decoded.y1 - decoded.y0;
  for (unsigned c = 0; c < channels; ++c) {
    const opj_image_comp_t& component = decoded.comps[c];
    // The copy loop uses one index for all channels, so each used component needs a sample at
    // every pixel. A half-width colour component would otherwise be read past its end.
    if (component.data == nullptr || component.w != width || component.h != height || component.prec < 1 ||
        component.prec > 31)
      fail(jp2ReadC, "component " + std::to_string(c) + " is subsampled or has no samples");
  }
  ImagePtr image = newImage(width, height, channels);
  // The pointer only moves forward, one byte per channel, so the image from newImage must be
  // interleaved and without row padding.
  std::uint8_t* out = image->pixelPtr();
  const std::size_t pixels = std::size_t(width) * height;
  for (std::size_t i = 0; i < pixels; ++i)
    for (unsigned c = 0; c < channels; ++c) *out++ = toByte(decoded.comps[c].data[i], decoded.comps[c]);
  return image;
}

// fractionA is the wanted share of the uncompressed size; 1 or more selects lossless coding. The
// pixels must be interleaved and unpadded, and there may be at most three channels, the room that
// components has.
std::string encodeJp2(const wtimg::Image& imageA, float fractionA) {
  if (imageA.width() == 0 || imageA.height() == 0) fail(writeErrorC, "JPEG 2000: the image is empty");
  // The negated comparison also catches NaN, for which fractionA > 0 is false.
  if (!(fractionA > 0) || !std::isfinite(fractionA))
    fail(writeErrorC, "JPEG 2000 ratio " + std::to_string(fractionA) + " is not finite and positive");
  const unsigned channels = imageA.channels(), width = imageA.width(), height = imageA.height();
  opj_image_cmptparm_t components[3];
  std::memset(components, 0, sizeof components);
  for (unsigned c = 0; c < channels; ++c) {
    components[c].dx = components[c].dy = 1;
    components[c].w = width;
    components[c].h = height;
    components[c].prec = 8;
  }
  Session jp2;
  std::string bytes;
  jp2.memory.out = &bytes;
  jp2.image = opj_image_create(channels, components, channels == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  if (jp2.image == nullptr) fail(writeErrorC, "JPEG 2000: out of memory");
  jp2.image->x1 = width;
  jp2.image->y1 = height;
  const std::size_t pixels = std::size_t(width) * height;
  for (std::size_t i = 0; i < pixels; ++i)
    for (unsigned c = 0; c < channels; ++c) jp2.image->comps[c].data[i] = imageA.pixelPtr()[i * channels + c];

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.cp_disto_alloc = 1;
  const bool lossless = fractionA >= 1;
  parameters.irreversible = lossless ? 0 : 1;
  // OpenJPEG takes a compression ratio, the inverse of the fraction: 0.1 becomes 10. A rate of 0
  // asks for no loss, which also needs the reversible transform chosen above.
  parameters.tcp_rates[0] = lossless ? 0 : 1 / fractionA;
  parameters.tcp_mct = channels == 3 ? 1 : 0;
  // The count includes full size. A shorter side of 20 gives 5, since 20 >> 4 is 1 and 20 >> 5 is
  // 0; a side of 32 or more reaches the cap of 6.
  int resolutions = 1;  // the smallest level must keep at least one pixel
  while (resolutions < 6 && (std::min(width, height) >> resolutions) > 0) ++resolutions;
  parameters.numresolution = resolutions;
  jp2.codec = opj_create_compress(OPJ_CODEC_JP2);
  if (jp2.codec == nullptr || !opj_setup_encoder(jp2.codec, &parameters, jp2.image))
    fail(writeErrorC, "JPEG 2000: cannot set up the encoder");
  jp2.attach(false);
  // The three calls must run in this order, and the first failure stops the chain. bytes is
  // complete only after opj_end_compress, which writes out what is still buffered.
  if (!opj_start_compress(jp2.codec, jp2.image, jp2.stream) || !opj_encode(jp2.codec, jp2.stream) ||
      !opj_end_compress(jp2.codec, jp2.stream))
    fail(writeErrorC, "JPEG 2000: " + (jp2.error.empty() ? std::string("encoding failed") : jp2.error));
  return bytes;
}

}  // namespace kqioi::detail
