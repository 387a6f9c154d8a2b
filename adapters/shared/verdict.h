// The verdict an adapter ends with (harvest/extractors.h): each problem is noted where its line
// is said, and the exit code carries the gravest noted.
#pragma once

#include "harvest/extractors.h"

namespace braq {

void NoteVerdict(ExtractionVerdict verdict);

// Back to none noted: an extraction server between its requests.
void ForgetVerdicts();

// The exit code an extraction that gave `code` ends with: the gravest of `code` (read as a
// verdict, a code the table lacks as it stands) and the verdicts noted.
int ExitCodeWithVerdicts(int code);

}  // namespace braq
