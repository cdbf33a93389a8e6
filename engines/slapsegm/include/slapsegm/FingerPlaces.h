// Where a four-finger slap's boxes lie on the hand: the box on a joint below
// another finger's tip, the hand the boxes show (the little finger's tip is
// the lowest and smallest at one end), and each box's finger code from its
// place across the hand, with the fingers flagged missing left out. Works on
// a hand turned either way: the joints are measured in the frame of the
// boxes' mean angle, the hand and the places at the angle the caller gives.
// Boxes are four (x, y) corners: top-left, top-right, bottom-left,
// bottom-right. Pure functions; safe to call at once.
#pragma once

namespace Nuvx::Slap {

// A finger's box with its code and score.
struct PlacedBox {
  int corners[8];
  int code;
  int score;
  int tag;  // the caller's, carried along
};

// Removes each box that lies below another box's lower end, in line with
// that finger (a joint of it); returns the count left.
int DropLowerJoints(PlacedBox* boxesA, int countA);

// The boxes' mean angle in degrees (their top edges', y downwards).
double BoxesDegrees(const PlacedBox* boxesA, int countA);

// The hand the boxes show: 1 right, 2 left, 0 when the boxes cannot tell
// (fewer than two, or the two ends alike). The ends' heights are measured
// across the hand at acrossDegreesA (the line across the fingers,
// FingersAcrossDegrees, or BoxesDegrees): on a steep hand the finder's
// boxes may lean less than the fingers, and in their frame the index end
// can lie lower than the little finger's.
int HandOfBoxes(const PlacedBox* boxesA, int countA, double acrossDegreesA);

// Codes each box of a right (rightHandA) or left hand by its place across
// the hand: left to right index to little on a right hand, little to index
// on a left one. A gap about two fingers wide holds a finger not boxed; the
// places left at the ends go to the index side when the end box is the
// little finger (its tip far lower than its neighbour's, or it far smaller),
// else to the little side. Fingers flagged in maskA (bit p - 1 for position
// p) take no box: where there are more boxes than fingers not flagged, the
// boxes on flagged places go (then the weakest); where no more, the boxes
// take the places not flagged, nearest to their places by the gaps. Returns
// the count left; boxes come back left to right. Places are measured across
// the hand at acrossDegreesA (the line across the fingers, HandAxisDegrees).
int CodeByPlace(bool rightHandA, int maskA, double acrossDegreesA, PlacedBox* boxesA, int countA);

}  // namespace Nuvx::Slap
