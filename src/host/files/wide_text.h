// Windows only: the program's byte texts against the UTF-16 of Windows' calls. Host paths are
// UTF-8; DOS names are bytes of code page 437.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace braq {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

std::wstring WideFromCp437(std::string_view bytes);
// None when a character has no byte in code page 437.
std::optional<std::string> Cp437FromWide(std::wstring_view text);

// A host path for a wide call: a long one made absolute with the \\?\ prefix, so that no
// MAX_PATH limit applies.
std::wstring WidePath(const std::string& hostPath);

// A variable of the environment as Windows holds it; empty when it is not set.
std::wstring EnvironmentVariable(const wchar_t* name);

}  // namespace braq
