// Windows has no fork, Landlock or seccomp: each jailed program runs in a job object of its
// own that holds the limits (memory, user time, how many processes), takes no desktop or
// clipboard, and kills whatever it holds once the adapter closes it; on a token without the
// adapter's privileges; with the handles it is meant to have and no other.
#include <windows.h>

#include <thread>

#include "host/files/wide_text.h"
#include "jail/jail_win32.h"
#include "tools/tool_command.h"

namespace braq {
namespace {

ULONGLONG gDeadline = 0;

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr)
      : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  void reset(HANDLE handle) {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }

 private:
  HANDLE handle_;
};

DWORD MillisecondsLeft() {
  const ULONGLONG now = GetTickCount64();
  return now >= gDeadline ? 0 : static_cast<DWORD>(gDeadline - now);
}

// The archive clock's watch over a job: past the deadline the job is ended, which ends its pipes
// too. Stopped and joined however the scope is left, so that a throw never meets a live thread.
class ClockWatch {
 public:
  ClockWatch(HANDLE job, bool& ranOut)
      : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this, job, &ranOut] {
          if (WaitForSingleObject(stop_.get(), MillisecondsLeft()) == WAIT_TIMEOUT) {
            ranOut = true;
            TerminateJobObject(job, 1);
          }
        }) {}
  ClockWatch(const ClockWatch&) = delete;
  ClockWatch& operator=(const ClockWatch&) = delete;
  ~ClockWatch() {
    SetEvent(stop_.get());
    thread_.join();
  }

 private:
  Handle stop_;
  std::thread thread_;
};

HANDLE MakeJob(DWORD processes) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
      JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_PROCESS_MEMORY |
      JOB_OBJECT_LIMIT_PROCESS_TIME;
  limits.BasicLimitInformation.ActiveProcessLimit = processes;
  limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
      static_cast<LONGLONG>(kCpuSeconds) * 10000000;  // in 100 ns
  limits.ProcessMemoryLimit = kAddressSpace;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    const DWORD error = GetLastError();
    CloseHandle(job);
    SetLastError(error);
    return nullptr;
  }
  JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
  ui.UIRestrictionsClass = JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                           JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                           JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                           JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS | JOB_OBJECT_UILIMIT_WRITECLIPBOARD;
  // Kept from the desktop where Windows lets it; the limits above hold either way.
  SetInformationJobObject(job, JobObjectBasicUIRestrictions, &ui, sizeof ui);
  return job;
}

HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

HANDLE OpenNul() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, OPEN_EXISTING, 0, nullptr);
}

// The adapter's own token with every privilege taken off but the one to pass through folders;
// its groups stay, so the tool still reads the board's archive and writes its private folder
// whoever may. nullptr when it cannot be made.
HANDLE RestrictedToken() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_QUERY,
                        &own))
    return nullptr;
  HANDLE restricted = nullptr;
  if (!CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr,
                             &restricted))
    restricted = nullptr;
  const DWORD error = GetLastError();
  CloseHandle(own);
  SetLastError(error);
  return restricted;
}

struct Started {
  Handle job;
  Handle process;
};

// Started suspended and let go only once it is in the job, so nothing it does escapes the job;
// it inherits the three standard handles and no other.
DWORD StartInJob(Started& started, DWORD processes, const std::vector<std::string>& arguments,
                 const std::wstring* environment, const std::wstring* directory, HANDLE input,
                 HANDLE output, HANDLE error) {
  started.job.reset(MakeJob(processes));
  if (started.job.get() == nullptr) return GetLastError();
  Handle token(RestrictedToken());
  if (token.get() == nullptr) return GetLastError();
  HANDLE inherited[3] = {input, output, error};
  DWORD count = 0;
  for (HANDLE handle : {input, output, error}) {
    bool seen = false;
    for (DWORD i = 0; i < count; ++i) seen = seen || inherited[i] == handle;
    if (!seen) inherited[count++] = handle;
  }
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributeMemory(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeMemory.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return GetLastError();
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = attributes;
  DWORD result = ERROR_SUCCESS;
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 count * sizeof(HANDLE), nullptr, nullptr))
    result = GetLastError();
  const std::wstring program = WideFromUtf8(arguments[0]);
  std::wstring line = WideFromUtf8(WindowsCommandLine(arguments));
  PROCESS_INFORMATION process{};
  if (result == ERROR_SUCCESS &&
      !CreateProcessAsUserW(
          token.get(), program.c_str(), line.data(), nullptr, nullptr, TRUE,
          CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
              EXTENDED_STARTUPINFO_PRESENT,
          environment != nullptr ? const_cast<wchar_t*>(environment->c_str()) : nullptr,
          directory != nullptr ? directory->c_str() : nullptr, &startup.StartupInfo, &process))
    result = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (result != ERROR_SUCCESS) return result;
  started.process.reset(process.hProcess);
  if (!AssignProcessToJobObject(started.job.get(), process.hProcess)) {
    result = GetLastError();
    TerminateProcess(process.hProcess, 1);
  } else {
    ResumeThread(process.hThread);
  }
  CloseHandle(process.hThread);
  return result;
}

// Waits for the process while the archive's clock runs; then whatever the job still holds goes.
JailedEnd Finish(Started& started) {
  JailedEnd end;
  if (WaitForSingleObject(started.process.get(), MillisecondsLeft()) == WAIT_TIMEOUT) {
    end.timedOut = true;
    TerminateJobObject(started.job.get(), 1);
    WaitForSingleObject(started.process.get(), INFINITE);
  }
  DWORD code = 1;
  GetExitCodeProcess(started.process.get(), &code);
  end.status = static_cast<int>(code);
  TerminateJobObject(started.job.get(), 1);
  return end;
}

std::wstring EnvironmentBlock(const std::vector<std::string>& environment) {
  std::wstring block;
  for (const std::string& entry : environment) block += WideFromUtf8(entry) + L'\0';
  return block + L'\0';
}

}  // namespace

void StartArchiveClock(unsigned milliseconds) { gDeadline = GetTickCount64() + milliseconds; }

bool ArchiveClockRanOut() { return GetTickCount64() >= gDeadline; }

// Windows cannot bound what the program reads: the private folder and the readable paths are
// not looked at.
bool EndedBySignal(const char*, const std::string&, const JailedEnd&) { return false; }

JailedEnd RunJailedProgram(const JailedProgram& jailed) {
  JailedEnd end;
  if (ArchiveClockRanOut()) {
    end.timedOut = true;
    return end;
  }
  Handle nul(OpenNul());
  if (nul.get() == nullptr) {
    end.startError = static_cast<int>(GetLastError());
    return end;
  }
  const std::wstring block = EnvironmentBlock(jailed.environment);
  const std::wstring folder = WideFromUtf8(jailed.directory);
  Started started;
  const DWORD error = StartInJob(started, kToolProcesses, jailed.arguments, &block, &folder,
                                 nul.get(), nul.get(), nul.get());
  if (error != ERROR_SUCCESS) {
    end.startError = static_cast<int>(error);
    return end;
  }
  return Finish(started);
}

JailedEnd RunJailedReader(const std::vector<std::string>& arguments, void* input,
                          const std::function<bool(const char*, std::size_t)>& onOutput) {
  JailedEnd end;
  if (ArchiveClockRanOut()) {
    end.timedOut = true;
    return end;
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    end.startError = static_cast<int>(GetLastError());
    return end;
  }
  Handle reader(readEnd);
  Handle writer(writeEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  Handle archive(Inheritable(input));
  Handle error(Inheritable(GetStdHandle(STD_ERROR_HANDLE)));
  if (error.get() == nullptr) error.reset(OpenNul());
  Started started;
  const DWORD failure = archive.get() == nullptr
                            ? GetLastError()
                            : StartInJob(started, 1, arguments, nullptr, nullptr, archive.get(),
                                         writeEnd, error.get());
  writer.reset(nullptr);  // the pipe ends once the child's end closes
  if (failure != ERROR_SUCCESS) {
    end.startError = static_cast<int>(failure);
    return end;
  }
  bool ranOut = false;
  {
    const ClockWatch watch(started.job.get(), ranOut);
    static char buffer[65536];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      if (!onOutput(buffer, got)) {
        TerminateJobObject(started.job.get(), 1);
        break;
      }
    }
  }
  end = Finish(started);
  end.timedOut = end.timedOut || ranOut;
  return end;
}

}  // namespace braq
