#include "rd/BPoint.h"

#include <ostream>

namespace RD {

std::ostream& operator<<(std::ostream& out, const BPoint& p) { return out << p.x << ',' << p.y; }

}  // namespace RD
