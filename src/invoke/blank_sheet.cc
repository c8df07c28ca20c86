#include "invoke/jobs.h"

namespace orvel {

// Not built yet: the worker ends at once and sends nothing.
void create_blank_sheet(CreateSheetJob) {}

}  // namespace orvel
