/*
 * Tries a fixed order of places and takes the first directory that exists, except that the
 * environment's choice is returned without a look, even when empty.
 */
#include "app/adapter_folder.h"

#include <cstdlib>

#include "host/files/host_paths.h"

namespace braq {

std::string AdapterFolder() {
  if (const char* chosen = std::getenv("BRAQ_ADAPTERS")) return chosen;
  const std::string folder = RunningProgramFolder();
  if (folder.empty()) return {};
  for (const std::string& candidate :
       {folder + "/" BRAQ_ADAPTERS_FROM_PROGRAM, folder + "/libexec/braq"}) {
    if (IsHostDirectory(candidate)) return candidate;
  }
  return {};
}

}  // namespace braq
