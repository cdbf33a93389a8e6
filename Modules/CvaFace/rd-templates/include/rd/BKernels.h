// Float array kernels: four elements at a time with 128-bit vector
// instructions where the processor has them, a scalar loop for the rest.
// Stateless and re-entrant. Counts n <= 0 write nothing.
#pragma once

#include <cstdint>

namespace RD {

bool hasMMX();
bool hasSSE2();
bool hasSSE3();
bool hasSSE41();
bool hasSSE42();
bool hasPOPCNT();

void addFloatArrayInPlace(float* dst, const float* src, int n);
void addFloatArrays(float* out, const float* a, const float* b, int n);
void subtractFloatArrays(float* out, const float* a, const float* b, int n);
void subtractFloatValue(float* p, int n, float value);
void multiplyFloatArrays(float* out, const float* a, const float* b, int n);
void divideFloatArrays(float* out, const float* a, const float* b, int n);
void divideFloatArrayInPlace(float* dst, const float* src, int n);
void scaleFloatArray(float* p, int n, float s);
void scaleFloatArrayTo(float* out, const float* in, int n, float s);
void addScaledDifference(float* dst, const float* a, const float* b, float s, int n);
void shiftScaleFloatArray(float* p, int n, const float* offset, const float* scale);
void sqrtClampFloatArray(float* p, int n);
float dotProductFloat(const float* a, const float* b, int n);
// Four lane sums, combined as (0 + 2) + (1 + 3), then the rest in order.
float sumFloatArray(const float* a, int n);
// n complex numbers stored as (real, imaginary) float pairs.
void multiplyComplexArrays(float* out, const float* a, const float* b, int n);
float sumAbsDiffBytes(const unsigned char* a, const unsigned char* b, int n);
void minMaxFloat(const float* values, int n, float* minOut, float* maxOut);
void normalizeFloatArray(float* values, int n, float range);

// Groups of four round to nearest even, the rest truncate toward zero; only
// the low bits are kept. NaN and values outside int32 convert to 0x80000000.
void floatsToBytes(unsigned char* out, const float* in, int n);
void floatsToFixed8(uint16_t* out, const float* in, int n);
void roundFloatsToInts(int32_t* out, const float* in, int n);
void bytesToFloats(const unsigned char* src, int n, float* dst);

}  // namespace RD
