// What a program's rows mean as measurements of a survey: the warnings about rows that cannot
// measure what they seem to (an electrode used twice, one without a position, electrodes at one
// position, a huge geometric factor, a repeated or doubly remote measurement), and a summary of
// the survey (injections, arrays, reciprocals, the largest factor).
#pragma once

#include "core/image/program_check.h"

namespace vemrak {

// Adds the measurement warnings for `check`'s rows to its findings (in line order with the
// others) and fills its survey summary; factors beyond `maxK` are warned about.
void CheckMeasurements(FileCheck& check, double maxK);

}  // namespace vemrak
