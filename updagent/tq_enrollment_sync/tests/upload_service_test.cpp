#include "updagent/tq_enrollment_sync/process/upload_service.h"
