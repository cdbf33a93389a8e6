// Fixtures of the rotation warp tests: the synthetic head written by
// warp_fixtures.py (numpy) into a temporary folder, the script key as hex for
// the enciphered copies, and graphs placed on the head's landmarks.
#pragma once

#include "EGM/MatchGraph2D.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vtktest {

// Runs tests/warp_fixtures.py with the arguments (the script key in the
// environment as WARP_KEY_HEX); false with the reason when it cannot run.
bool runWarpScript(const std::vector<std::string>& argumentsA, std::string& outputA, int& statusA);

// The fixture folder with model.vtk, landmarks.vtk, neighbors.bin and the
// .enc copies, made once per test program; empty with the reason in whyA
// when python3, numpy or the cipher are missing.
std::filesystem::path warpFixtures(std::string& whyA);

// Landmarks of a landmark file as pixels of a sideA x sideA probe.
std::vector<wtimg::Point2DT<double>> landmarkPixels(const std::filesystem::path& fileA, unsigned sideA);

// A graph whose nodes are the given pixels (rounded), angles 0.
kqegm::MatchGraph2D graphAt(const std::vector<wtimg::Point2DT<double>>& pixelsA);

}  // namespace vtktest
