#include "EGM/ConstGraphDecorator.h"
#include "EGM/DisplayGraphDecorators.h"
#include "EGM/GraphDecorator.h"
#include "core/Notification.h"

#include <string>

namespace kqegm {

namespace {
void refuse(const char* operationA) {
  kqntc::error << "Function \"" << operationA << "\" should never be used. This function just returns"
               << kqntc::notify;
}
}  // namespace

ConstGraphDecorator::~ConstGraphDecorator() = default;
void ConstGraphDecorator::setPersonId(KQuint64) { refuse("ConstGraphDecorator::setPersonId"); }
void ConstGraphDecorator::setImageId(KQuint64) { refuse("ConstGraphDecorator::setImageId"); }
std::istream& ConstGraphDecorator::read(std::istream& inA) {
  refuse("ConstGraphDecorator::read");
  return inA;
}
void ConstGraphDecorator::setDateTime(const kqutl::DateTime&) { refuse("ConstGraphDecorator::setDateTime"); }
void ConstGraphDecorator::setStationId(KQuint32) { refuse("ConstGraphDecorator::setStationId"); }

DisplayGraphDecorator::~DisplayGraphDecorator() = default;
MinimalGraphDecorator::~MinimalGraphDecorator() = default;
GraphDecorator::~GraphDecorator() = default;

ConstDisplayGraphDecorator::~ConstDisplayGraphDecorator() = default;
void ConstDisplayGraphDecorator::setRoi(const wtimg::Roi&) { refuse("ConstDisplayGraphDecorator::setRoi"); }
void ConstDisplayGraphDecorator::setCenter(const Point&) { refuse("ConstDisplayGraphDecorator::setCenter"); }
void ConstDisplayGraphDecorator::setGraphWidth(KQuint32) { refuse("ConstDisplayGraphDecorator::setGraphWidth"); }
void ConstDisplayGraphDecorator::setGraphHeight(KQuint32) { refuse("ConstDisplayGraphDecorator::setGraphHeight"); }
void ConstDisplayGraphDecorator::setImageWidth(KQuint32) { refuse("ConstDisplayGraphDecorator::setImageWidth"); }
void ConstDisplayGraphDecorator::setImageHeight(KQuint32) { refuse("ConstDisplayGraphDecorator::setImageHeight"); }
void ConstDisplayGraphDecorator::setLeftEye(const Point&) { refuse("ConstDisplayGraphDecorator::setLeftEye"); }
void ConstDisplayGraphDecorator::setRightEye(const Point&) { refuse("ConstDisplayGraphDecorator::setRightEye"); }
void ConstDisplayGraphDecorator::setMouth(const Point&) { refuse("ConstDisplayGraphDecorator::setMouth"); }
std::istream& ConstDisplayGraphDecorator::read(std::istream& inA, KQuint32) {
  refuse("ConstDisplayGraphDecorator::read");
  return inA;
}
void ConstDisplayGraphDecorator::setImageCenter(const Point&) { refuse("ConstDisplayGraphDecorator::setImageCenter"); }
void ConstDisplayGraphDecorator::setRotation(double) { refuse("ConstDisplayGraphDecorator::setRotation"); }

}  // namespace kqegm
