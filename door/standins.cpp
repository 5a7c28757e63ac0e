// Temporary stand-in for the drop-file readers until they land; this file goes with them.
#include "door/drop_files.h"
#include "door/failure.h"

namespace craps {

void read_drop_file(Visit&) { fail(FailureCode::kNoMatchingCase); }

}  // namespace craps
