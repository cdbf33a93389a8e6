// A full graph with float features; see FeatureGraph.h.
#pragma once

#include "EGM/FeatureGraph.h"
