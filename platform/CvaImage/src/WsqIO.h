// WSQ reading for the image factory.
#pragma once

#include <iosfwd>

namespace wtimg {

class Image;

// True when the stream's next two bytes are the WSQ start marker; the
// stream position is kept.
bool isWsqStream(std::istream& inA);
// Reads the rest of the stream as one WSQ image.
Image* readWsq(std::istream& inA);

}  // namespace wtimg
