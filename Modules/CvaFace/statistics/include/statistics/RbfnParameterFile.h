// Text form of a network: "D M K" and then its P parameters in parameter
// order, whitespace-separated. Written one number a line as "%.17g", which
// reads back to the same bits.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "statistics/Rbfn.h"

// Largest parameter count a file may declare.
constexpr unsigned kMaxRbfnParameters = 1u << 22;

// Reads a whole parameter file. Throws std::runtime_error naming `source`
// for a bad header, a count above kMaxRbfnParameters, a missing, malformed
// or non-finite number, or text after the last number.
std::unique_ptr<RBFN> readRbfnParameters(std::istream& in, const std::string& source);
void writeRbfnParameters(std::ostream& out, const RBFN& network);
