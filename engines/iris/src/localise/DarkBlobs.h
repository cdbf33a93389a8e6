// Dark round blobs (grey below 64) of a contrast-stretched working image as
// pupil candidates, refined with the polar circle fit, best first; and the
// two contrast measures that score a pupil and an iris fitted around it.
#pragma once

#include <cstdint>

namespace orlec {

struct DarkBlob {
  int32_t x;
  int32_t y;
  int32_t radius;
  float score;
};

inline constexpr int kMaxDarkBlobs = 50;

// Writes at most 50 blobs of positive score into blobsA; their number.
int32_t FindDarkBlobs(const uint8_t* imageA, int widthA, int heightA, const uint8_t* maskA, int rminA, int rmaxA,
                      DarkBlob* blobsA);

// Dark share of the disc, minus the dark share of the ring out to 1.4 r,
// minus the bright share of the ring in to r / 2; an empty ring adds 0.
float DarkDiscContrast(const uint8_t* imageA, int widthA, int heightA, int xA, int yA, int radiusA);

// Separation of the modal grey levels of pupil disc, iris ring and outer ring.
float ModeContrast(const uint8_t* imageA, int widthA, int heightA, int xA, int yA, int irisRadiusA, int pupilRadiusA);

}  // namespace orlec
