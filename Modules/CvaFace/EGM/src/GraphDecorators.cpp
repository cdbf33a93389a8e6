#include "EGM/ConstGraphDecorator.h"
#include "EGM/DisplayGraphDecorators.h"
#include "EGM/GraphDecorator.h"
#include "core/Notification.h"
#include "core/Throw.h"

#include <source_location>
#include <string>
#include <string_view>

namespace kqegm {

namespace {
// The notice naming the calling operation as "Class::operation".
void refuse(std::source_location whereA = std::source_location::current()) {
  std::string_view operation = kqxcp::qualifiedName(whereA.function_name());
  if (operation.starts_with("kqegm::")) operation.remove_prefix(7);
  kqntc::error << "Function \"" << std::string(operation) << "\" should never be used. This function just returns"
               << kqntc::notify;
}
}  // namespace

ConstGraphDecorator::~ConstGraphDecorator() = default;
void ConstGraphDecorator::setPersonId(KQuint64) { refuse(); }
void ConstGraphDecorator::setImageId(KQuint64) { refuse(); }
std::istream& ConstGraphDecorator::read(std::istream& inA) {
  refuse();
  return inA;
}
void ConstGraphDecorator::setDateTime(const kqutl::DateTime&) { refuse(); }
void ConstGraphDecorator::setStationId(KQuint32) { refuse(); }

DisplayGraphDecorator::~DisplayGraphDecorator() = default;
MinimalGraphDecorator::~MinimalGraphDecorator() = default;
GraphDecorator::~GraphDecorator() = default;

ConstDisplayGraphDecorator::~ConstDisplayGraphDecorator() = default;
void ConstDisplayGraphDecorator::setRoi(const wtimg::Roi&) { refuse(); }
void ConstDisplayGraphDecorator::setCenter(const Point&) { refuse(); }
void ConstDisplayGraphDecorator::setGraphWidth(KQuint32) { refuse(); }
void ConstDisplayGraphDecorator::setGraphHeight(KQuint32) { refuse(); }
void ConstDisplayGraphDecorator::setImageWidth(KQuint32) { refuse(); }
void ConstDisplayGraphDecorator::setImageHeight(KQuint32) { refuse(); }
void ConstDisplayGraphDecorator::setLeftEye(const Point&) { refuse(); }
void ConstDisplayGraphDecorator::setRightEye(const Point&) { refuse(); }
void ConstDisplayGraphDecorator::setMouth(const Point&) { refuse(); }
std::istream& ConstDisplayGraphDecorator::read(std::istream& inA, KQuint32) {
  refuse();
  return inA;
}
void ConstDisplayGraphDecorator::setImageCenter(const Point&) { refuse(); }
void ConstDisplayGraphDecorator::setRotation(double) { refuse(); }

}  // namespace kqegm
