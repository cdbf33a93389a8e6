#include "platform/nbis/Nfiq.h"

#include <cmath>
#include <sstream>

namespace platform::nbis {

namespace {

constexpr int kSmallestSide = 256;  // nfiq refuses smaller raw images

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

NfiqRating ParseNfiqOutput(const std::string& output) {
  const std::vector<std::string> lines = Lines(output);
  if (lines.empty()) throw NbisError("nfiq printed no rating");
  std::istringstream last(lines.back());
  NfiqRating rating;
  std::string rest;
  if (!(last >> rating.nfiq >> rating.confidence) || (last >> rest) || rating.nfiq < 1 || rating.nfiq > 5 ||
      !std::isfinite(rating.confidence) || rating.confidence < 0.0f || rating.confidence > 1.0f)
    throw NbisError("nfiq printed no rating of the form '<class 1-5> <confidence 0-1>': '" + lines.back() + "'");
  if (lines.size() == 1) {
    if (rating.nfiq != 5 || rating.confidence != 1.0f)
      throw NbisError("nfiq printed a rating without its feature vector that is not '5 1.00': '" + lines.back() + "'");
    rating.result = kNfiqTooFewMinutiae;
  }
  return rating;
}

NfiqRating RateWithNfiq(std::span<const std::uint8_t> pixels, int width, int height, int ppi,
                        const std::string& configuredFolder, const RunLimits& limits) {
  const std::optional<std::filesystem::path> folder = ProgramFolder(configuredFolder);
  if (width < kSmallestSide || height < kSmallestSide)
    throw NbisError("nfiq rates images of at least 256 x 256 pixels, not " + std::to_string(width) + " x " +
                    std::to_string(height));
  if (ppi <= 0) throw NbisError("nfiq needs a positive resolution, not " + std::to_string(ppi) + " ppi");
  const std::string geometry =
      std::to_string(width) + "," + std::to_string(height) + ",8," + std::to_string(ppi);
  const ProgramRun run = RunProgram(folder,
                                    {"nfiq", {"-v", "-raw", geometry, "finger.raw"},
                                     {{"finger.raw", std::vector<std::uint8_t>(pixels.begin(), pixels.end())}}},
                                    limits);
  if (run.exitStatus != 0) {
    // nfiq ends with its negative failure code as the exit status.
    NfiqRating failed;
    failed.result = run.exitStatus > 128 ? run.exitStatus - 256 : -run.exitStatus;
    return failed;
  }
  return ParseNfiqOutput(run.output);
}

}  // namespace platform::nbis
