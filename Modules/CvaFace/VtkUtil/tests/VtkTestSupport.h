// Shared by the renderer tests: an X display for off-screen rendering (a
// private Xvfb started on first need when DISPLAY is unset, ended by its pid
// when the tests end), image fixtures, error texts and the numpy checks.
#pragma once

#include "CvaImage/ByteImage.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtktest {

// Makes sure DISPLAY names a display that opens: the caller's own, or a
// private Xvfb. False (with the reason in whyA) when neither is possible.
bool ensureDisplay(std::string& whyA);

// The thrown core exception's text, or "(nothing thrown)".
std::string errorText(const std::function<void()>& actionA);

// A grey or RGB byte image whose pixel (x, y) channel c is valueA(x, y, c).
std::unique_ptr<wtimg::ByteImage> makeImage(unsigned widthA, unsigned heightA, unsigned channelsA,
                                            const std::function<int(unsigned, unsigned, unsigned)>& valueA);

// The folder the renders are written to (made on first use).
std::filesystem::path outputFolder();
// Writes the image as PNG and PPM (grey as PGM) beside each other under nameA.
void writeRender(const wtimg::Image& imageA, const std::string& nameA);

// Runs tests/<scriptA> with VTKUTIL_PYTHON (default /usr/bin/python3) and the
// arguments; its output (with standard error) in outputA. False with the
// reason when the interpreter is missing.
bool runScript(const std::string& scriptA, const std::vector<std::string>& argumentsA, std::string& outputA,
               int& statusA);

// Runs tests/check_renders.py with the arguments; its output in outputA.
// False with the reason when python3 or numpy is missing.
bool runCheck(const std::vector<std::string>& argumentsA, std::string& outputA, int& statusA);

}  // namespace vtktest

#define VTKTEST_REQUIRE_DISPLAY()                              \
  do {                                                         \
    std::string whyNoDisplay;                                  \
    if (!vtktest::ensureDisplay(whyNoDisplay)) GTEST_SKIP() << whyNoDisplay; \
  } while (false)
