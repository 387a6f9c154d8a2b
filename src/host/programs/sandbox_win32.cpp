#include "host/programs/sandbox.h"

namespace braq {

// Windows has no jail of the kind the line is about; the adapters confine their archivers with
// a job object instead, so there is nothing missing to report.
void ReportMissingSandbox() {}

}  // namespace braq
