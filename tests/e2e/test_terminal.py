"""The program on a real pseudo-terminal of 80 by 25: colours, the window, the
terminal's modes and how every end puts them back."""

import os
import re
import shutil
import signal
import tempfile
import termios
import unittest

import pyte

from braqtest import Step, built_with_sanitizers, keys_until_end, run_in_terminal, type_ahead

HIT_ANY_KEY = "Hit any key to return to system"
STATUS_LINE = b"\x1b[25;1Hkept status line\x1b[1;1H"

CRASH_SIGNALS = (signal.SIGSEGV, signal.SIGABRT)


SANITIZED = built_with_sanitizers()

# pyte names the PC colours by their ANSI names; the bright ones are bold.
LIGHT_GREY = ("white", False)
LIGHT_CYAN = ("cyan", True)
YELLOW = ("brown", True)
WHITE = ("white", True)


def colour(char):
    return (char.fg, char.bold)


class TerminalTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="braq-tty-")
        self.addCleanup(shutil.rmtree, self.directory, True)

    def run_braq(self, args, **kwargs):
        return run_in_terminal(args, cwd=self.directory, **kwargs)

    def assert_terminal_put_back(self, run):
        self.assertEqual(run.modes_after, run.modes_before)
        self.assertIn(pyte.modes.DECAWM, run.screen.mode)
        self.assertFalse(run.screen.cursor.hidden)
        self.assertEqual(run.screen.default_char.fg, "default")
        self.assertEqual(run.screen.cursor.attrs.fg, "default")
        # A line end on the last row scrolls the whole screen again.
        top_before = run.screen.display[1]
        pyte.ByteStream(run.screen).feed(b"\x1b[25;1H\n")
        self.assertEqual(run.screen.display[0], top_before)

    def assert_row(self, run, row, text, expected_colour):
        self.assertEqual(run.screen.display[row - 1].rstrip(), text)
        for column in range(1, len(text) + 1):
            self.assertEqual(colour(run.cell(row, column)), expected_colour, (row, column))
            self.assertEqual(run.cell(row, column).bg, "black", (row, column))

    def test_start_up_message_and_usage_screen_in_their_colours(self):
        run = self.braq_usage()
        self.assertEqual(run.status, 1)
        banner = run.screen.display[1].rstrip()
        self.assertTrue(banner.startswith("BRAQ2 v1.0"), banner)
        self.assert_row(run, 2, banner, LIGHT_CYAN)
        self.assert_row(run, 4, "Missing augument.", LIGHT_GREY)
        for row, text, expected in [
                (6, "   BRAQ2 is envoked as -", WHITE),
                (8, "              BRAQ file-area# archive-type", YELLOW),
                (9, "                           or", WHITE),
                (10, "                       BRAQ 4 ARJ", YELLOW),
                (13, "  Supported archive-types include -", WHITE),
                (15, "          ARC, ARJ, HYP, LZH, PAK, SDN, ZIP, ZOO", YELLOW)]:
            self.assert_row(run, row, text, expected)
        # The cursor stays where the program left it: after the usage screen's last line.
        self.assertEqual((run.screen.cursor.y, run.screen.cursor.x), (16, 0))

    def braq_usage(self, **kwargs):
        return self.run_braq([], prefill=STATUS_LINE, **kwargs)

    def test_the_last_row_is_never_written_or_cleared(self):
        run = self.braq_usage()
        self.assertEqual(run.screen.display[24].rstrip(), "kept status line")
        self.assertNotIn(b"\x1b[2J", run.output)
        self.assert_terminal_put_back(run)

    def test_keyboard_is_unbuffered_unechoed_and_ctrl_c_is_a_key_while_it_waits(self):
        seen = {}

        def look(slave):
            seen["modes"] = termios.tcgetattr(slave)

        steps = [Step(HIT_ANY_KEY, call=look)] + keys_until_end(0.8, b"\x03")
        run = self.run_braq(["40000", "ARJ"], steps=steps)
        self.assertEqual(run.status, 255)
        iflag, _, _, lflag = seen["modes"][:4]
        for flag in (termios.ICANON, termios.ECHO, termios.ISIG):
            self.assertFalse(lflag & flag, flag)
        self.assertFalse(iflag & termios.IXON)
        self.assert_terminal_put_back(run)

    def test_run_time_stop_reports_and_waits_for_a_key_typed_after_the_message(self):
        # The key typed before the program starts must not end the wait.
        steps = [type_ahead(b"k"), Step(HIT_ANY_KEY), Step(1.5, b"x")]
        run = self.run_braq(["40000", "ARJ"], steps=steps)
        self.assertEqual(run.status, 255)
        self.assertEqual(run.steps_done, 2, "the wait ended before the key was typed")
        rows = [line.rstrip() for line in run.screen.display]
        report = rows.index(next(r for r in rows if r.startswith("Overflow")))
        self.assertRegex(rows[report],
                         r"^Overflow in module BRAQ2    at address [0-9A-F]{4}:[0-9A-F]{4}$")
        self.assertEqual(rows[report - 1], "")
        self.assertEqual(rows[report + 1], "")
        self.assertEqual(rows[report + 2], HIT_ANY_KEY)
        self.assertNotIn("Missing", run.text())
        self.assertNotIn("envoked", run.text())
        self.assert_terminal_put_back(run)

    def test_a_signal_during_the_key_wait_ends_with_the_terminal_put_back(self):
        for ending in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGSEGV,
                       signal.SIGABRT):
            with self.subTest(signal=ending.name):
                steps = [Step(HIT_ANY_KEY), Step(0.1, signal=ending)]
                run = self.run_braq(["40000", "ARJ"], steps=steps, prefill=STATUS_LINE)
                if ending in CRASH_SIGNALS and SANITIZED:
                    # A sanitizer takes a crash over to write its report, once the terminal is back.
                    self.assertNotIn(run.status, (0, 255))
                    self.assertEqual(run.modes_after, run.modes_before)
                    continue
                self.assertEqual(run.status, -ending)
                self.assertEqual(run.screen.display[24].rstrip(), "kept status line")
                self.assert_terminal_put_back(run)

    def test_interrupt_and_stop_signals_do_not_end_the_run(self):
        for harmless in (signal.SIGINT, signal.SIGTSTP, signal.SIGPIPE):
            with self.subTest(signal=harmless.name):
                steps = [Step(HIT_ANY_KEY), Step(0.1, signal=harmless)]
                steps += keys_until_end(0.8, b"x")
                run = self.run_braq(["40000", "ARJ"], steps=steps)
                self.assertEqual(run.status, 255)
                self.assert_terminal_put_back(run)

    def test_dumb_terminal_gets_no_escape_sequence(self):
        run = self.braq_usage(env={"TERM": "dumb"})
        self.assertEqual(run.status, 1)
        self.assertNotIn(b"\x1b", run.output)
        self.assertEqual(run.screen.display[3].rstrip(), "Missing augument.")
        self.assertEqual(run.screen.display[24].rstrip(), "kept status line")
        self.assertEqual(run.modes_after, run.modes_before)

    def test_no_color_leaves_out_colour_but_keeps_the_window(self):
        run = self.braq_usage(env={"NO_COLOR": "1"})
        self.assertEqual(run.status, 1)
        self.assertIsNone(re.search(rb"\x1b\[[0-9;]*m", run.output))
        self.assertIn(b"\x1b[1;24r", run.output)
        self.assertEqual(run.cell(2, 1).fg, "default")
        self.assertEqual(run.screen.display[24].rstrip(), "kept status line")
        self.assert_terminal_put_back(run)

    def test_redirected_output_gets_the_text_and_the_terminal_the_screen_operations(self):
        path = os.path.join(self.directory, "out.txt")
        with open(path, "wb") as out:
            run = self.braq_usage(stdout=out)
        with open(path, "rb") as f:
            written = f.read()
        self.assertEqual(run.status, 1)
        self.assertTrue(written.startswith(b"\r\nBRAQ2 v1.0"))
        self.assertIn(b"\r\n\r\nMissing augument.\r\n\r\n   BRAQ2 is envoked as -\r\n", written)
        self.assertNotIn(b"\x1b", written)
        # The clear acted on the terminal, the texts did not go there.
        self.assertIn(b"\x1b[2K", run.output)
        self.assertNotIn("Missing", run.text())
        self.assertEqual(run.screen.display[24].rstrip(), "kept status line")
        self.assert_terminal_put_back(run)

    def test_redirected_output_with_a_run_time_stop_waits_for_no_key(self):
        path = os.path.join(self.directory, "out.txt")
        with open(path, "wb") as out:
            run = self.run_braq(["40000", "ARJ"], stdout=out)
        with open(path, "rb") as f:
            written = f.read()
        self.assertEqual(run.status, 255)
        self.assertRegex(written, rb"\r\n\r\nOverflow in module BRAQ2    at address .{9}\r\n\Z")
        self.assertNotIn(HIT_ANY_KEY.encode(), written + run.output)
        self.assertEqual(run.modes_after, run.modes_before)


if __name__ == "__main__":
    unittest.main()
