// The minutiae of a standard finger minutiae record as the outside reader
// written from the public standards (fmr_reference.py, run with Debian's
// python3) reads them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace finger7::fmrtest {

using Minutia = std::tuple<int, int, int, int>;  // x, y, type, angle

struct ReaderRun {
  int status = -1;
  std::string text;
  std::vector<Minutia> minutiae;  // sorted: writers may order them differently
};

inline bool ReaderAvailable() { return std::system("/usr/bin/python3 -c pass >/dev/null 2>&1") == 0; }

// `form` is "ansi" or "iso"; the first view's minutiae.
inline ReaderRun ReadMinutiae(const std::string& form, const std::vector<std::uint8_t>& record) {
  static int serial = 0;
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("fmr-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
  ReaderRun r;
  const std::string command = "/usr/bin/python3 " STATION_SOURCE_DIR "/engines/finger7/tests/fmr_reference.py minutiae " +
                              form + " " + file.string() + " 2>&1";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.text += buf;
    r.status = ::pclose(p);
  }
  std::filesystem::remove(file);
  std::istringstream lines(r.text.substr(std::min(r.text.find('\n') + 1, r.text.size())));
  for (int x, y, kind, angle, quality; lines >> x >> y >> kind >> angle >> quality;) r.minutiae.push_back({x, y, kind, angle});
  std::sort(r.minutiae.begin(), r.minutiae.end());
  return r;
}

}  // namespace finger7::fmrtest
