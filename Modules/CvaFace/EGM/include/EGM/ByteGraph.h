// A full graph with byte features; see FeatureGraph.h.
#pragma once

#include "EGM/FeatureGraph.h"
