#include <algorithm>
#include <cstdlib>

#include "chunk_decoder.h"
#include "sha512_256.h"
#include "updagent/desync/compress.h"

namespace updagent::desync {

Error ZstdError(size_t code) { return Error(std::string("zstd: ") + ZSTD_getErrorName(code)); }

ChunkDecoder::ChunkDecoder() : ctx_(ZSTD_createDCtx()) {
  if (!ctx_) std::abort();
}

ChunkDecoder::~ChunkDecoder() { ZSTD_freeDCtx(ctx_); }

ChunkDecoder& ChunkDecoder::ForThisThread() {
  thread_local ChunkDecoder decoder;
  return decoder;
}

// Runs zstd over every frame of `in`. `nextOut` gives the space for the next
// step's output, `took` sees what the step produced.
template <class NextOut, class Took>
Error ChunkDecoder::Run(std::span<const uint8_t> in, NextOut nextOut, Took took) {
  ZSTD_DCtx_reset(ctx_, ZSTD_reset_session_only);
  ZSTD_inBuffer src{in.data(), in.size(), 0};
  size_t pending = 0;  // 0 when no frame is open
  while (src.pos < src.size || pending != 0) {
    std::span<uint8_t> space = nextOut();
    ZSTD_outBuffer dst{space.data(), space.size(), 0};
    pending = ZSTD_decompressStream(ctx_, &dst, &src);
    if (ZSTD_isError(pending)) return ZstdError(pending);
    took(space.first(dst.pos));
    // zstd wants more input than there is: the last frame is cut short.
    if (pending != 0 && src.pos == src.size && dst.pos < dst.size) return Error("zstd: truncated frame");
  }
  return {};
}

Result<DecodedChunk> ChunkDecoder::Decode(std::span<const uint8_t> in, std::span<uint8_t> out) {
  Sha512_256& sha = Sha512_256::ForThisThread();
  uint64_t total = 0;
  Error err = Run(
      in,
      [&]() -> std::span<uint8_t> {
        // Content past `out` goes through a scratch block that is hashed and dropped.
        if (total < out.size()) return out.subspan(total);
        if (overflow_.empty()) overflow_.resize(ZSTD_DStreamOutSize());
        return overflow_;
      },
      [&](std::span<const uint8_t> produced) {
        sha.Update(produced);
        total += produced.size();
      });
  ChunkID digest = sha.Final();
  if (err) return err;
  return DecodedChunk{digest, total};
}

Error ChunkDecoder::DecompressAll(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  size_t total = 0;
  Error err = Run(
      in,
      [&]() -> std::span<uint8_t> {
        if (total == out.size()) out.resize(out.size() + std::max<size_t>(out.size(), ZSTD_DStreamOutSize()));
        return std::span(out).subspan(total);
      },
      [&](std::span<const uint8_t> produced) { total += produced.size(); });
  out.resize(total);
  return err;
}

Result<std::span<uint8_t>> Decompress(std::vector<uint8_t>& out, std::span<const uint8_t> in) {
  if (Error err = ChunkDecoder::ForThisThread().DecompressAll(in, out)) return err;
  return std::span<uint8_t>(out);
}

}  // namespace updagent::desync
