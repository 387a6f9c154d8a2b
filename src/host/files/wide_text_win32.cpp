/*
 * Texts pass between the program's bytes and UTF-16 here. The UTF-8 pair calls Windows twice,
 * first to measure and then to fill, while code page 437 goes character by character through its
 * table. WidePath builds on the UTF-8 conversion and alters only long paths.
 */
#include <windows.h>

#include "host/files/cp437.h"
#include "host/files/wide_text.h"

namespace braq {

namespace {

// Below this length every call takes a path as it stands (CreateDirectoryW's is the shortest).
constexpr std::size_t kShortPath = MAX_PATH - 12;

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  // The converter reports a length of 0 as a failure, so an empty text never reaches it.
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                      nullptr, nullptr);
  return bytes;
}

std::wstring WideFromCp437(std::string_view bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  for (const char c : bytes)
    wide += static_cast<wchar_t>(UnicodeOfCp437(static_cast<unsigned char>(c)));
  return wide;
}

std::optional<std::string> Cp437FromWide(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t c : text) {
    const std::optional<unsigned char> byte = Cp437OfUnicode(static_cast<char32_t>(c));
    if (!byte) return std::nullopt;  // surrogates included: the code page has nothing there
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

std::wstring WidePath(const std::string& hostPath) {
  std::wstring wide = WideFromUtf8(hostPath);
  // MAX_PATH is 260, so paths of up to 247 characters are returned as they are, relative ones
  // included.
  if (wide.size() < kShortPath || wide.starts_with(L"\\\\?\\")) return wide;
  // Behind the prefix Windows resolves neither dots nor forward slashes, so the path is made
  // absolute first. This call's length counts the closing null, the next one's does not: 300, then
  // 299.
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return wide;
  full.resize(written);
  // A network path swaps its two backslashes for the UNC form: \\server\share becomes
  // \\?\UNC\server\share.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring EnvironmentVariable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  // A value that grew between the two calls comes back as empty, not cut short.
  value.resize(length < size ? length : 0);
  return value;
}

}  // namespace braq
