#include "invoke/jobs.h"

namespace orvel {

// Not built yet: the worker ends at once and sends nothing.
void export_csv_file(ExportJob) {}

}  // namespace orvel
