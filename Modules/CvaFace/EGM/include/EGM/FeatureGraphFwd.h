// Forward declarations of the full graphs, for headers that only name them.
#pragma once

#include "EGM/MinimalGraph.h"

namespace kqegm {

class ByteMinimalGraph;
class FloatMinimalGraph;
template <class FeaturesT, GraphType graphTypeT>
class FeatureGraph;

using ByteGraph = FeatureGraph<ByteMinimalGraph, graphTypeByte>;
using FloatGraph = FeatureGraph<FloatMinimalGraph, graphTypeFloat>;

}  // namespace kqegm
