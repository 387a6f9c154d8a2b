// Lines go to cmd.exe /C. The words from outside are escaped for it (CmdExeLine); /D keeps the
// user's AutoRun commands out, /V:OFF keeps "!" a plain character whatever the registry says.
// The line goes in quotes after /S, which takes off just those two: without /S cmd.exe may take
// off the line's first and last quote, which shifts every quoted part of it.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "host/console/console.h"
#include "host/console/terminal.h"
#include "host/files/dos_names.h"
#include "host/files/host_paths.h"
#include "host/files/wide_text.h"
#include "host/programs/child_programs.h"
#include "host/programs/command_words.h"
#include "host/programs/file_area_folders.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

std::wstring gFirstProgramFolder;

std::wstring CurrentDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetCurrentDirectoryW(size, folder.data());
  folder.resize(length < size ? length : 0);
  return folder;
}

// COMSPEC as written; else the system's own cmd.exe, never one found in the current directory or
// along PATH. A \COMMAND.COM a board brought from DOS is a DOS program 64-bit Windows cannot run.
std::wstring Interpreter() {
  std::wstring comspec = EnvironmentVariable(L"COMSPEC");
  if (!comspec.empty()) return comspec;
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) RunTimeStop(RunError::IllegalFunctionCall);
  return std::wstring(folder, length) + L"\\cmd.exe";
}

// The name of an environment entry; the hidden per-drive entries ("=C:=C:\BBS") begin with "=".
std::wstring_view EntryName(std::wstring_view entry) {
  return entry.substr(0, entry.find(L'=', 1));
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring PathEntry(const std::wstring& folder) {
  return folder.find(L';') == std::wstring::npos ? folder : L"\"" + folder + L"\"";
}

// The program's environment with PATH led by the adapters' folder and then the current
// directory, and cmd.exe told not to look in the current directory before PATH: so the
// adapters come before a program of the same name anywhere else, and a program in the
// board's directory is still found before PATH as DOS found it, unless that directory is one of
// the file area's, where uploads land.
std::wstring ChildEnvironment() {
  constexpr std::wstring_view kNoCurrentDirectory = L"NoDefaultCurrentDirectoryInExePath";
  std::vector<std::wstring> entries;
  std::wstring path;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring_view name = EntryName(entry);
      if (SameName(name, L"PATH"))
        path = std::wstring(entry + std::min(name.size() + 1, std::wcslen(entry)));
      else if (!SameName(name, kNoCurrentDirectory))
        entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(block);
  }
  std::vector<std::wstring> leading;
  if (!gFirstProgramFolder.empty()) leading.push_back(PathEntry(gFirstProgramFolder));
  const std::wstring current = CurrentDirectory();
  if (!IsFileAreaDirectory(Utf8FromWide(current))) leading.push_back(PathEntry(current));
  if (!path.empty()) leading.push_back(path);
  std::wstring joined;
  for (const std::wstring& entry : leading) joined += (joined.empty() ? L"" : L";") + entry;
  entries.push_back(L"PATH=" + joined);
  entries.push_back(std::wstring(kNoCurrentDirectory) + L"=1");
  // Windows wants the block sorted by name, without regard to case.
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    const std::wstring_view nameA = EntryName(a);
    const std::wstring_view nameB = EntryName(b);
    return CompareStringOrdinal(nameA.data(), static_cast<int>(nameA.size()), nameB.data(),
                                static_cast<int>(nameB.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring environment;
  for (const std::wstring& entry : entries) environment += entry + L'\0';
  environment += L'\0';
  return environment;
}

// The program a line's first word names in a current directory that is the file area's: passed
// over, and said once.
void ReportPassedOver(const std::string& line) {
  const std::string word = line.substr(0, line.find_first_of(" \t"));
  if (word.empty() || word.find_first_of("\\/:") != std::string::npos) return;
  const std::string current = Utf8FromWide(CurrentDirectory());
  if (!IsFileAreaDirectory(current)) return;
  static std::set<std::string> reported;
  const bool named = word.find('.') != std::string::npos;
  for (const char* ending : {"", ".COM", ".EXE", ".BAT", ".CMD"}) {
    if (named != (*ending == '\0')) continue;
    const std::string program = current + "\\" + word + ending;
    if (IsHostRegularFile(program) && reported.insert(UpperCase(program)).second)
      ReportLine(program +
                 ": passed over, a program is never run from a directory of the file area");
  }
}

// The job every child is put in, never inherited: once this program ends, however it ends, the
// job's last handle closes and takes the children with it, the adapters' tools (in jobs of their
// own inside it) too. nullptr when it cannot be made; the children then run outside one.
HANDLE ChildrenJob() {
  static const HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (made != nullptr &&
        !SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      made = nullptr;
    }
    return made;
  }();
  return job;
}

[[noreturn]] void StopForStartFailure(DWORD error) {
  RunTimeStop(error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY
                  ? RunError::OutOfMemory
                  : RunError::IllegalFunctionCall);
}

// cmd.exe's exit code for a command it does not know ("is not recognized").
constexpr DWORD kNotRecognized = 9009;

// The child's standard error while it is taken: the pipe's reading end and its lines.
struct ErrorPipe {
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;  // the child's, closed here once it has started
  ErrorLines lines;
};

bool OpenErrorPipe(ErrorPipe& pipe, STARTUPINFOW& startup) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  if (!CreatePipe(&pipe.reading, &pipe.writing, &inherited, 0)) return false;
  SetHandleInformation(pipe.reading, HANDLE_FLAG_INHERIT, 0);
  startup.dwFlags |= STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = pipe.writing;
  return true;
}

// What the pipe holds now, without waiting for more.
void ReadErrorPipe(ErrorPipe& pipe) {
  DWORD waiting = 0;
  while (pipe.reading != nullptr &&
         PeekNamedPipe(pipe.reading, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(pipe.reading, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr) ||
        got == 0)
      break;
    TakeErrorBytes(pipe.lines, buffer, got);
  }
}

// Waits for the child's end, reading its standard error meanwhile; false when the time limit
// came first.
bool WaitForChild(HANDLE process, ErrorPipe& pipe, std::optional<int> limitSeconds) {
  const ULONGLONG deadline =
      limitSeconds ? GetTickCount64() + static_cast<ULONGLONG>(*limitSeconds) * 1000 : 0;
  for (;;) {
    DWORD wait = pipe.reading != nullptr ? 50 : INFINITE;
    if (limitSeconds) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      wait = static_cast<DWORD>(std::min<ULONGLONG>(wait, deadline - now));
    }
    const DWORD waited = WaitForSingleObject(process, wait);
    ReadErrorPipe(pipe);
    if (waited != WAIT_TIMEOUT) return true;
  }
}

ProgramEnd EndOf(HANDLE process, bool ended, std::optional<int> limitSeconds, ErrorPipe& pipe) {
  ProgramEnd end;
  DWORD code = 0;
  if (!ended) {
    end.kind = ProgramEndKind::TimedOut;
    end.code = *limitSeconds;
  } else if (GetExitCodeProcess(process, &code) && code == kNotRecognized) {
    end.kind = ProgramEndKind::NotStarted;
  } else {
    end.code = static_cast<int>(code);
  }
  end.errorLines = FinishErrorLines(pipe.lines);
  return end;
}

}  // namespace

void SetFirstProgramFolder(const std::string& folder) {
  gFirstProgramFolder = WideFromUtf8(folder);
}

ProgramEnd RunCommand(const std::string& commandLine, const ChildRun& how) {
  return RunCommand(CommandParts{{commandLine}}, how);
}

ProgramEnd RunCommand(const CommandParts& commandLine, const ChildRun& how) {
  if (JoinedLine(commandLine).size() > kLongestCommandLine)
    RunTimeStop(RunError::IllegalFunctionCall);
  ReportPassedOver(JoinedLine(commandLine));
  const std::wstring interpreter = Interpreter();
  // The line is the board's code page 437 bytes.
  std::wstring arguments = L"\"" + interpreter + L"\" /D /V:OFF /S /C \"" +
                           WideFromCp437(CmdExeLine(commandLine)) + L"\"";
  std::wstring environment = ChildEnvironment();
  const std::optional<int> limitSeconds =
      how.timeLimited ? ProgramTimeLimit() : std::optional<int>();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ErrorPipe pipe;
  if (how.errors == ErrorOutput::Taken) OpenErrorPipe(pipe, startup);
  // One child runs at a time, so the children's job holds just it and what it started: at the
  // time limit the job is ended whole.
  const HANDLE job = ChildrenJob();
  PROCESS_INFORMATION child{};
  LeaveTerminalForChild();
  // The child shares the console and this program's standard handles, redirected or not.
  const BOOL started = CreateProcessW(interpreter.c_str(), arguments.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                                      environment.data(), nullptr, &startup, &child);
  const DWORD error = started ? ERROR_SUCCESS : GetLastError();
  if (pipe.writing != nullptr) CloseHandle(pipe.writing);
  ProgramEnd end;
  if (started) {
    // In the job before it runs, so nothing it starts is ever outside it.
    if (job != nullptr) AssignProcessToJobObject(job, child.hProcess);
    ResumeThread(child.hThread);
    const bool ended = WaitForChild(child.hProcess, pipe, limitSeconds);
    if (!ended) {
      if (job != nullptr) TerminateJobObject(job, 1);
      TerminateProcess(child.hProcess, 1);
      WaitForSingleObject(child.hProcess, INFINITE);
      ReadErrorPipe(pipe);
    }
    end = EndOf(child.hProcess, ended, limitSeconds, pipe);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  if (pipe.reading != nullptr) CloseHandle(pipe.reading);
  ReturnTerminalFromChild();
  if (!started) StopForStartFailure(error);
  return end;
}

}  // namespace braq
