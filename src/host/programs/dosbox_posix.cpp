// The DOS side is driven by two batch files: DOSBox's own start-up lines mount
// the drives and call RUN.BAT on a read-only drive, which runs the program and
// writes its exit code to a drive of its own (DOSBox itself always ends with 0).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/files/host_paths.h"
#include "host/files/private_folder.h"
#include "host/programs/dosbox.h"

extern char** environ;

namespace braq {

namespace {

constexpr int kHighestExitCode = 255;

// Settings that keep DOSBox quiet, quick and off the network: no sound devices, no serial ports
// (so no modem or null modem over TCP), no IPX tunnel, no keyboard layout to load, the emulated
// processor as fast as the host allows.
constexpr const char* kSettings =
    "[sdl]\n"
    "output=surface\n"
    "[dosbox]\n"
    "memsize=16\n"
    "[cpu]\n"
    "core=auto\n"
    "cycles=max\n"
    "[mixer]\n"
    "nosound=true\n"
    "[speaker]\n"
    "pcspeaker=false\n"
    "tandy=off\n"
    "disney=false\n"
    "[sblaster]\n"
    "sbtype=none\n"
    "[gus]\n"
    "gus=false\n"
    "[midi]\n"
    "mpu401=none\n"
    "mididevice=none\n"
    "[serial]\n"
    "serial1=disabled\n"
    "serial2=disabled\n"
    "serial3=disabled\n"
    "serial4=disabled\n"
    "[dos]\n"
    "keyboardlayout=none\n"
    "[ipx]\n"
    "ipx=false\n";

// Variables that would lead DOSBox or SDL to the user's own files or choices.
constexpr const char* kReplacedVariables[] = {
    "HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_CACHE_HOME",
    "XDG_STATE_HOME", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER",
};
constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY"};

bool HasControlCharacter(const std::string& text) {
  return std::ranges::any_of(text, [](unsigned char c) { return c < 32 || c == 127; });
}

// A text as a batch line must hold it to reach the DOS side as written: "%" would
// otherwise name a variable.
std::string BatchText(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool StartsWithVariable(const char* entry, const char* name) {
  const std::size_t length = std::strlen(name);
  return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}

std::vector<std::string> DosboxEnvironment(const std::string& home, bool headless) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const char* name : kReplacedVariables)
      replaced = replaced || StartsWithVariable(*entry, name);
    for (const char* name : kDisplayVariables)
      replaced = replaced || (headless && StartsWithVariable(*entry, name));
    if (!replaced) environment.emplace_back(*entry);
  }
  // X finds its key under HOME, which DOSBox no longer sees as the user's.
  const char* userHome = std::getenv("HOME");
  if (!headless && IsSet("DISPLAY") && !IsSet("XAUTHORITY") && userHome != nullptr)
    environment.push_back(std::string("XAUTHORITY=") + userHome + "/.Xauthority");
  environment.push_back("HOME=" + home);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    environment.push_back(std::string(name) + "=" + home);
  environment.emplace_back("SDL_AUDIODRIVER=dummy");
  if (headless) environment.emplace_back("SDL_VIDEODRIVER=dummy");
  return environment;
}

bool IsTaken(const DosboxRun& run, char letter) {
  return std::ranges::any_of(run.drives,
                             [letter](const DosboxDrive& drive) { return drive.letter == letter; });
}

// Letters for RUN.BAT's read-only drive and the exit code's drive. DOSBox wants
// the letters of its CD drives in one run, so RUN.BAT's follows the run's last
// read-only drive; otherwise both take the highest free letters.
bool FindOwnLetters(const DosboxRun& run, char& batchLetter, char& resultLetter) {
  batchLetter = 0;
  for (const DosboxDrive& drive : run.drives) {
    if (drive.readOnly && drive.letter + 1 > batchLetter)
      batchLetter = static_cast<char>(drive.letter + 1);
  }
  if (batchLetter != 0 && (batchLetter > 'Y' || IsTaken(run, batchLetter))) return false;
  resultLetter = 0;
  for (char letter = 'Y'; letter >= 'A'; --letter) {
    if (IsTaken(run, letter) || letter == batchLetter) continue;
    if (batchLetter == 0) {
      batchLetter = letter;
    } else {
      resultLetter = letter;
      break;
    }
  }
  return resultLetter != 0;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

std::string MountLine(char letter, const std::string& folder, bool readOnly) {
  return std::string("MOUNT ") + letter + " \"" + folder + "\"" + (readOnly ? " -t cdrom" : "") +
         " > NUL\n";
}

std::string RunBatch(const DosboxRun& run, char resultLetter) {
  std::string lines = "@ECHO OFF\r\n";
  std::string path;
  for (const std::string& directory : run.searchPath) path += BatchText(directory) + ";";
  lines += "SET PATH=" + path + "Z:\\\r\n";
  lines += BatchText(run.startDirectory.substr(0, 2)) + "\r\n";
  lines += "CD " + BatchText(run.startDirectory.substr(2)) + "\r\n";
  lines += "CLS\r\n";
  lines += "SET BRAQEXIT=0\r\n";
  // CALL: a batch file run without it would never come back to the lines below.
  lines += "CALL " + BatchText(run.commandLine) + "\r\n";
  for (int code = 1; code <= kHighestExitCode; ++code) {
    lines +=
        "IF ERRORLEVEL " + std::to_string(code) + " SET BRAQEXIT=" + std::to_string(code) + "\r\n";
  }
  lines += std::string("ECHO %BRAQEXIT%>") + resultLetter + ":\\RC\r\n";
  return lines;
}

}  // namespace

std::string FindDosbox() {
  const char* chosen = std::getenv("BRAQ_DOSBOX");
  return FindOnPath(chosen != nullptr && *chosen != '\0' ? chosen : "dosbox");
}

bool DisplayAvailable() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

std::string DosboxNeededMessage(const std::string& dosName) {
  return dosName + " is a DOS program: DOSBox is needed to run it (apt-get install dosbox)";
}

DosboxProblem PrepareDosbox(const std::string& dosbox, const DosboxRun& run, DosboxLaunch& launch) {
  bool unsafe = HasControlCharacter(run.commandLine) || HasControlCharacter(run.startDirectory) ||
                run.startDirectory.size() < 3 || run.startDirectory[1] != ':';
  for (const std::string& directory : run.searchPath)
    unsafe = unsafe || HasControlCharacter(directory) || directory.find(';') != std::string::npos;
  for (const DosboxDrive& drive : run.drives)
    unsafe = unsafe || drive.letter < 'A' || drive.letter > 'Y' || drive.hostFolder.empty() ||
             drive.hostFolder[0] != '/';
  if (unsafe) return DosboxProblem::UnsafeText;
  char batchLetter = 0;
  char resultLetter = 0;
  if (!FindOwnLetters(run, batchLetter, resultLetter)) return DosboxProblem::NoFreeDrive;

  launch = DosboxLaunch{};
  launch.folder = MakePrivateFolder("braq-dosbox");
  if (launch.folder.empty()) return DosboxProblem::NoFolder;
  const std::string& folder = launch.folder;
  // Each drive is mounted through a link of the folder's own, so no host path
  // other than the folder's plain one is ever written into DOSBox's settings.
  std::string autoexec = "[autoexec]\n@ECHO OFF\n";
  bool made = mkdir((folder + "/home").c_str(), 0700) == 0 &&
              mkdir((folder + "/drives").c_str(), 0700) == 0 &&
              mkdir((folder + "/batch").c_str(), 0700) == 0 &&
              mkdir((folder + "/result").c_str(), 0700) == 0;
  for (const DosboxDrive& drive : run.drives) {
    const std::string link = folder + "/drives/" + drive.letter;
    made = made && symlink(drive.hostFolder.c_str(), link.c_str()) == 0;
    autoexec += MountLine(drive.letter, link, drive.readOnly);
  }
  autoexec += MountLine(batchLetter, folder + "/batch", true);
  autoexec += MountLine(resultLetter, folder + "/result", false);
  autoexec += std::string("CALL ") + batchLetter + ":\\RUN.BAT\nEXIT\n";
  made = made && WriteText(folder + "/batch/RUN.BAT", RunBatch(run, resultLetter)) &&
         WriteText(folder + "/dosbox.conf", std::string(kSettings) + autoexec);
  if (!made) {
    const int error = errno;
    RemovePrivateFolder(folder);
    errno = error;
    return DosboxProblem::NoFolder;
  }
  launch.program = dosbox;
  launch.arguments = {dosbox, "-conf", folder + "/dosbox.conf"};
  launch.environment = DosboxEnvironment(folder + "/home", run.headless);
  return DosboxProblem::None;
}

WriteBounds DosboxWriteBounds(const DosboxRun& run, const DosboxLaunch& launch) {
  WriteBounds bounds;
  for (const DosboxDrive& drive : run.drives) {
    if (!drive.readOnly) bounds.writableFolders.push_back(drive.hostFolder);
  }
  bounds.writableFolders.push_back(launch.folder);
  bounds.display = !run.headless;
  return bounds;
}

int FinishDosbox(const DosboxLaunch& launch) {
  std::ifstream result(launch.folder + "/result/RC", std::ios::binary);
  int code = -1;
  std::string text;
  if (result && std::getline(result, text)) {
    std::istringstream digits(text);
    if (!(digits >> code) || code < 0 || code > kHighestExitCode) code = -1;
  }
  result.close();
  RemovePrivateFolder(launch.folder);
  return code;
}

}  // namespace braq
