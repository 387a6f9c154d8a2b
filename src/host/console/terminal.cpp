#include "host/console/terminal.h"

#include "host/console/screen.h"

namespace braq {

void TakeBackScreenFromChild(const std::function<std::optional<CursorPlace>()>& childCursor) {
  const ConsoleFlags flags = TheConsoleFlags();
  if (!flags.screenShown) return;
  Screen& screen = TheScreen();
  if (!flags.outputIsConsole) {
    // The child wrote to the same redirection; the terminal's cursor is still the program's.
    SendToTerminal(ScreenEnterSequence(screen));
    return;
  }
  // Without a cursor the child is taken to have ended its output with a line end.
  const CursorPlace cursor = childCursor().value_or(CursorPlace{screen.row + 1, 1});
  std::string out = ScreenEnterSequence(screen);
  ScreenAdoptCursor(screen, cursor.row, cursor.column, out);
  if (screen.drawing == Drawing::Plain) return;  // nothing can be placed on such a terminal
  SendToTerminal(out);
}

}  // namespace braq
