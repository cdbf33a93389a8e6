// The WSQ images of a transaction's Type-14 records, read from the file's
// tagged fields without a record library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace slap_testing {

// The WSQ images of a transaction's Type-14 records, with their finger position (14.013).
struct Type14Image {
  int position = 0;
  std::vector<std::uint8_t> wsq;
};
inline std::vector<Type14Image> type14Images(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Type14Image> images;
  std::size_t pos = 0;
  while (pos < d.size()) {
    const std::size_t dot = d.find(".001:", pos);
    if (dot == std::string::npos || dot - pos > 3) break;
    const int type = std::atoi(d.c_str() + pos);
    const long length = std::atol(d.c_str() + dot + 5);
    if (length <= 0 || pos + std::size_t(length) > d.size()) break;
    const std::string record = d.substr(pos, std::size_t(length));
    const std::size_t data = record.find("14.999:");
    if (type == 14 && data != std::string::npos) {
      Type14Image image;
      const std::size_t fgp = record.find("14.013:");
      if (fgp != std::string::npos) image.position = std::atoi(record.c_str() + fgp + 7);
      image.wsq.assign(record.begin() + std::ptrdiff_t(data + 7), record.end() - 1);
      images.push_back(std::move(image));
    }
    pos += std::size_t(length);
  }
  return images;
}

}  // namespace slap_testing
