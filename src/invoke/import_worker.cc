#include "invoke/jobs.h"

namespace orvel {

// Not built yet: the worker ends at once and sends nothing.
void import_csv_file(OpenJob) {}

}  // namespace orvel
