// Reading an 8-bit BMP file into the DIB form the extractor takes (the file
// without its 14-byte file header). Safe to call from any thread.
#pragma once

#include <cstdint>

namespace finger6 {

// *size holds the buffer's capacity on entry and the bytes stored on success.
// 0; 8 null buffer or size; 22000 the file does not open; 22002 it cannot be
// sized or read; 200 the capacity is below the file less 14 bytes (buffer
// untouched); 2000 not a 40-byte header with one plane, 8 bits and no
// compression, or a file shorter than its palette and rows need. Resolution
// fields of 0 come back as 19685 (500 ppi).
std::int32_t readBmpFile(const char* path, std::uint32_t* size, std::uint8_t* buffer);

}  // namespace finger6
