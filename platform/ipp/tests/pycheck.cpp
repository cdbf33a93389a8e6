#include "pycheck.h"

#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/wait.h>

namespace platform::ipp::testing {
namespace {

template <class T>
const char* Dtype();
template <> const char* Dtype<float>() { return "<f4"; }
template <> const char* Dtype<double>() { return "<f8"; }
template <> const char* Dtype<std::uint8_t>() { return "|u1"; }
template <> const char* Dtype<std::int16_t>() { return "<i2"; }
template <> const char* Dtype<std::uint16_t>() { return "<u2"; }
template <> const char* Dtype<std::int32_t>() { return "<i4"; }
template <> const char* Dtype<std::complex<float>>() { return "<c8"; }

std::string Python() {
  const char* p = std::getenv("IPP_PYTHON");
  return p != nullptr ? p : "/usr/bin/python3";
}

}  // namespace

void PyCheck::SaveRaw(const std::string& name, const char* dtype, const void* data,
                      std::size_t bytes, const std::vector<int>& shape) {
  std::string dims;
  for (int d : shape) dims += std::to_string(d) + ",";
  std::string header = "{'descr': '" + std::string(dtype) + "', 'fortran_order': False, 'shape': (" +
                       dims + "), }";
  while ((10 + header.size() + 1) % 64 != 0) header += ' ';
  header += '\n';
  std::ofstream out(dir_.path(name + ".npy"), std::ios::binary);
  out.write("\x93NUMPY\x01\x00", 8);
  std::uint16_t len = static_cast<std::uint16_t>(header.size());
  out.put(static_cast<char>(len & 0xff));
  out.put(static_cast<char>(len >> 8));
  out << header;
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

template <class T>
void PyCheck::Save(const std::string& name, const T* data, std::vector<int> shape) {
  std::size_t n = 1;
  for (int d : shape) n *= static_cast<std::size_t>(d);
  SaveRaw(name, Dtype<T>(), data, n * sizeof(T), shape);
}

template <class T>
void PyCheck::Save(const std::string& name, const std::vector<T>& data, std::vector<int> shape) {
  Save(name, data.data(), std::move(shape));
}

void PyCheck::SaveScalars(const std::string& name, const std::vector<double>& values) {
  Save(name, values, {static_cast<int>(values.size())});
}

std::string PyCheck::Run(const std::string& script, bool& ok) const {
  std::string command = Python() + " " + IPP_CHECK_DIR + "/" + script + " " + dir_.path().string() + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  ok = false;
  if (pipe == nullptr) return "cannot run " + command;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = pclose(pipe);
  ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return output;
}

bool PyCheck::Available(std::string& reason) {
  std::string command = Python() + " -c 'import numpy, scipy' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    reason = Python() + " with numpy and scipy is not installed";
    return false;
  }
  return true;
}

std::vector<float> RandomFloats(std::uint32_t seed, std::size_t n, float lo, float hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = dist(rng);
  return v;
}

std::vector<std::uint8_t> RandomBytes(std::uint32_t seed, std::size_t n) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& x : v) x = static_cast<std::uint8_t>(rng() & 0xff);
  return v;
}

#define STATION_IPP_SAVE(T)                                                                  \
  template void PyCheck::Save<T>(const std::string&, const T*, std::vector<int>);            \
  template void PyCheck::Save<T>(const std::string&, const std::vector<T>&, std::vector<int>);
STATION_IPP_SAVE(float)
STATION_IPP_SAVE(double)
STATION_IPP_SAVE(std::uint8_t)
STATION_IPP_SAVE(std::int16_t)
STATION_IPP_SAVE(std::uint16_t)
STATION_IPP_SAVE(std::int32_t)
STATION_IPP_SAVE(std::complex<float>)
#undef STATION_IPP_SAVE

}  // namespace platform::ipp::testing
