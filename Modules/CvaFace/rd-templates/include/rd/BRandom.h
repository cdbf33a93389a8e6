// Random generators over the per-thread rand/srand generator (values
// 0 .. 32767). Constructing a generator reseeds this thread's generator.
#pragma once

namespace RD {

inline constexpr int randMaxC = 32767;

// This thread's C runtime generator of the module (platform::CrtRandom).
int rand();
void srand(unsigned seed);

class BRandomGenerator {
 public:
  virtual float generate() = 0;

 protected:
  ~BRandomGenerator() = default;
};

class BRandomUniform final : public BRandomGenerator {
 public:
  // seed < 1 seeds from the clock; seed k >= 1 seeds with 1 and skips
  // 100 * (k - 1) values.
  BRandomUniform(float low, float high, int seed);
  float generate() override;

 private:
  float lowM;
  float highM;
};

class BRandomNormal final : public BRandomGenerator {
 public:
  explicit BRandomNormal(float sigma);
  BRandomNormal(const BRandomNormal&) = delete;
  BRandomNormal& operator=(const BRandomNormal&) = delete;
  ~BRandomNormal();
  float generate() override;

 private:
  float sigmaM;
  BRandomUniform* uniformM;
};

}  // namespace RD
