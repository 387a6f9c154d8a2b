// Per archive: the extractor, the description it leaves, the entry, the ESC poll.
#pragma once

#include <cstdint>
#include <string>

namespace braq {

struct ArchiveList;

void HarvestDescriptions(const ArchiveList& list, const std::string& harvestPath,
                         const std::string& extractorCommand, std::int16_t& abortFlag);

// The extractor's command line for one archive.
std::string ExtractorLine(const std::string& extractorCommand, const std::string& harvestPath,
                          const std::string& archiveName);

// Deletes a description file in the current directory, read-only or not.
void RemoveDescriptionFile(const std::string& name);

}  // namespace braq
