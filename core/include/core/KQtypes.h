// Integer types of the framework, named after their width. Used in every
// stored or transmitted layout so that widths never depend on the platform.
#pragma once

#include <cstdint>

using KQint8 = std::int8_t;
using KQuint8 = std::uint8_t;
using KQint16 = std::int16_t;
using KQuint16 = std::uint16_t;
using KQint32 = std::int32_t;
using KQuint32 = std::uint32_t;
using KQint64 = std::int64_t;
using KQuint64 = std::uint64_t;
