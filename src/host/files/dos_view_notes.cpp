#include "host/files/dos_view_notes.h"

#include "host/files/dos_names.h"

namespace braq {

bool HasExtension(const std::string& upperCasedName, const std::string& extension) {
  // Appended, not prefixed: GCC 12 warns falsely (-Wrestrict) on a literal + string.
  std::string ending(1, '.');
  ending += UpperCase(extension);
  return upperCasedName.size() > ending.size() && upperCasedName.ends_with(ending);
}

bool IsUnseenNameOfType(const std::string& upperCasedName, const std::string& extension) {
  return HasExtension(upperCasedName, extension) && !IsDosName(upperCasedName);
}

}  // namespace braq
