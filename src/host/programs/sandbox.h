// Whether the kernel can jail the archivers the extractor adapters run.
#pragma once

namespace braq {

// One line on standard error when it cannot (no Landlock): the archivers then run
// under their resource limits only. Called once per run, before the first extractor.
void ReportMissingSandbox();

}  // namespace braq
