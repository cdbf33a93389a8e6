#include "rd/BRandom.h"

#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/common/CrtRandom.h"

namespace RD {

namespace {

struct RdOwner;
platform::CrtRandom& generator() { return platform::threadCrtRandom<RdOwner>(); }

}  // namespace

int rand() { return generator().next(); }

void srand(unsigned seed) { generator().seed(seed); }

BRandomUniform::BRandomUniform(float low, float high, int seed) : lowM(low), highM(high) {
  if (seed < 1) {
    srand(static_cast<unsigned>(std::time(nullptr)));
    return;
  }
  srand(1);
  for (int round = 1; round < seed; ++round)
    for (int i = 0; i < 100; ++i) rand();
}

float BRandomUniform::generate() {
  const float u = static_cast<float>(rand() / 32767.0);
  const float span = highM - lowM;
  const float scaled = span * u;
  return lowM + scaled;
}

BRandomNormal::BRandomNormal(float sigma) : sigmaM(sigma), uniformM(new BRandomUniform(0.0f, 1.0f, 1)) {}

BRandomNormal::~BRandomNormal() { delete uniformM; }

float BRandomNormal::generate() {
  float x1 = 0.0f, s = 0.0f;
  do {
    const float u1 = uniformM->generate();
    x1 = 2.0f * u1 - 1.0f;
    const float u2 = uniformM->generate();
    const float x2 = 2.0f * u2 - 1.0f;
    const float x1s = x1 * x1, x2s = x2 * x2;
    s = x1s + x2s;
  } while (s >= 1.0f || s == 0.0f);
  const float logS = static_cast<float>(std::log(s));
  const float ratio = -2.0f * logS / s;
  const float root = static_cast<float>(std::sqrt(ratio));
  const float x = x1 * root;
  return sigmaM * x;
}

}  // namespace RD
