// AES-256-CFB throughput: the built-in white-box cipher and OpenSSL (AES-NI where
// present) over the same buffers. White-box AES is slower by design.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "launcher/cipher/builtin_cipher.h"

namespace {

std::vector<std::uint8_t> sameData(std::size_t length) {
  std::vector<std::uint8_t> data(length);
  std::uint32_t state = 12345;
  for (auto& byte : data) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return data;
}

constexpr std::array<std::uint8_t, 16> kIv{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

using CipherFunction = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint32_t,
                                std::uint8_t*);

void whiteBox(benchmark::State& state, CipherFunction function) {
  launcher::cipher::initialise();
  const auto input = sameData(static_cast<std::size_t>(state.range(0)));
  std::vector<std::uint8_t> output(input.size());
  for (auto _ : state) {
    function(kIv.data(), input.data(), static_cast<std::uint32_t>(input.size()), output.data());
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void openSsl(benchmark::State& state, int encrypt) {
  std::array<std::uint8_t, 32> key{};
  RAND_bytes(key.data(), static_cast<int>(key.size()));
  const auto input = sameData(static_cast<std::size_t>(state.range(0)));
  std::vector<std::uint8_t> output(input.size());
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                         &EVP_CIPHER_CTX_free);
  for (auto _ : state) {
    int written = 0;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cfb128(), nullptr, key.data(), kIv.data(),
                          encrypt) != 1 ||
        EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                         static_cast<int>(input.size())) != 1) {
      state.SkipWithError("OpenSSL AES-256-CFB failed");
      break;
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_WhiteBoxCfbEncrypt(benchmark::State& state) { whiteBox(state, &launcher::cipher::encrypt); }
void BM_WhiteBoxCfbDecrypt(benchmark::State& state) { whiteBox(state, &launcher::cipher::decrypt); }
void BM_OpenSslCfbEncrypt(benchmark::State& state) { openSsl(state, 1); }
void BM_OpenSslCfbDecrypt(benchmark::State& state) { openSsl(state, 0); }

BENCHMARK(BM_WhiteBoxCfbEncrypt)->Arg(48)->Arg(64 << 10);
BENCHMARK(BM_OpenSslCfbEncrypt)->Arg(48)->Arg(64 << 10);
BENCHMARK(BM_WhiteBoxCfbDecrypt)->Arg(48)->Arg(64 << 10);
BENCHMARK(BM_OpenSslCfbDecrypt)->Arg(48)->Arg(64 << 10);

}  // namespace
