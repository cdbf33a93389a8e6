// The framework's own locators, template generators and quality assessments
// behind the multibiometric template generator.
#include "enrol/EnrolmentBackends.h"

namespace wtcva {

EnrolmentBackends defaultEnrolmentBackends() { return EnrolmentBackends{}; }

}  // namespace wtcva
