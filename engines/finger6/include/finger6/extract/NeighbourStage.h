// Stage 21: minutia order and the ridge neighbourhood section. The
// minutiae are put in a path order; for each one the ridges on both sides
// are crossed one by one and every ridge traced to where it ends: which
// other minutia lies on the minutia's own ridge and on each next ridge,
// coded by how the traced ridge ends. Coordinates then go to 500 ppi.
#pragma once

#include <cstdint>
#include <span>

namespace finger6 {

class Codex;

// Index of the minutia (14-byte records) nearest to (x, y), the first of
// equal ones, among those whose index modulo 128 is id (any when id is -1);
// -1 when there is none.
int NearestMinutia(const std::uint8_t* records, int count, int x, int y, int id);
// Path order: from minutia 0, each next one the cheapest by its distance to
// the current one plus its distance to the nearest of the last nine current
// ones; the records are reordered.
void OrderMinutiae(std::uint8_t* records, int count);
// max(|cos a|, |sin a|) x r, 13-bit rounded.
std::int32_t RadiusFromDirection(std::int32_t angle, std::int32_t r);

// Runs stage 20 when 176 of level 1 is missing. With full extraction writes
// codex.neighbourSection (and holds 179 of level 1 as its mark); then every
// minutia coordinate is scaled by 10/7.
void RunNeighbourStage(Codex& codex);

}  // namespace finger6
