/*
 * Gives the system's text for a Windows error code as one line of UTF-8, or "error" and the number
 * when there is none.
 */
#include <windows.h>

#include "host/files/wide_text.h"
#include "shared/error_text.h"

namespace braq {

std::string HostErrorText(int hostError) {
  const auto code = static_cast<DWORD>(hostError);
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line break; "Access is denied.\r\n" becomes "Access
  // is denied", fit for the middle of a line.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'.' || message.back() == L' '))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : Utf8FromWide(message);
}

}  // namespace braq
