// Segmenter methods over the steerable ridge field, the oriented closing
// and the oriented smoothings (codes 45, 46, 51-55, 90, 91, 93, 94, 96 and
// 104), each on a 500-pixels-per-inch input that it leaves unchanged and
// giving an 8-bit image of the input's size (empty when a stage produced
// nothing):
//   51 the steered G2 response stretched to 0..255;
//   52 the G2 response over its local mean magnitude (window: the word
//      when 1..63, else 5);
//   53 the ridge map; 54 the ridge map of the first pyramid level, brought
//      back to the input's size; 55 the valley map of the two-stage analysis;
//   45, 46 the inverted ridge map through the single (45) or the dual (46)
//      enhancement stage;
//   90, 91, 96 grey closings (flat, then oriented) and the multiscale
//      contrast (96 then blends it with its input by the input's gradient
//      energy), 93, 94 the oriented smoothings and the contrast, each
//      masked by the foreground stage (outside 255);
//   104 flat closing, background levelling, the kept foreground analysis'
//      rebuilt image, a further filter chosen by the word's hundreds digit,
//      masked by the foreground.
#pragma once

namespace Nuvx {

template <class T>
class ImageT;

bool isRidgeFieldMethod(int methodA);
void runRidgeFieldMethod(ImageT<unsigned char>& inputA, ImageT<unsigned char>& outputA, int methodA, int parameterA);

}  // namespace Nuvx
