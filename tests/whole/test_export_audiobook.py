# SPDX-License-Identifier: GPL-3.0-or-later
"""--export-audiobook on a terminal without a display: a short book (the start of two chapters of
alice.txt) becomes one Ogg Opus file per chapter that opusinfo reads as Opus with the tags and a
duration that fits the speech, plus a playlist; in worker processes and in one process alike; and a
folder that cannot be made fails with the reason and leaves nothing."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

PROGRAM = os.environ.get("LEXORA_PROGRAM")
BOOKS = os.environ.get("LEXORA_BOOKS")


def short_alice(path):
    """alice.txt's header and the first 30 lines of chapters I and II."""
    with open(os.path.join(BOOKS, "alice.txt"), "rb") as f:
        lines = f.read().split(b"\r\n")
    first = next(i for i, line in enumerate(lines) if line.strip() == b"CHAPTER I")
    second = next(i for i, line in enumerate(lines) if line.strip() == b"CHAPTER II")
    kept = lines[:first + 30] + lines[second:second + 30]
    with open(path, "wb") as f:
        f.write(b"\r\n".join(kept) + b"\r\n")
    words = [len(b" ".join(lines[first:first + 30]).split()), len(b" ".join(lines[second:second + 30]).split())]
    return words


def opus_facts(path):
    """What opusinfo says of a file: whether it is Opus, its comments and its length in seconds."""
    out = subprocess.run(["opusinfo", path], capture_output=True, text=True, check=True).stdout
    tags = dict((m.group(1).upper(), m.group(2)) for m in re.finditer(r"^\s+(\w+)=(.*)$", out, re.M))
    length = re.search(r"Playback length:\s*(?:(\d+)h:)?(\d+)m:([\d.]+)s", out)
    seconds = int(length.group(1) or 0) * 3600 + int(length.group(2)) * 60 + float(length.group(3))
    return "Opus" in out, tags, seconds


class ExportAudiobookTest(unittest.TestCase):
    def setUp(self):
        if not shutil.which("opusinfo"):
            self.skipTest("opus-tools not installed")
        self.tmp = tempfile.TemporaryDirectory(prefix="lexora-export-")
        self.book = os.path.join(self.tmp.name, "short.txt")
        self.words = short_alice(self.book)
        self.env = dict(os.environ)
        # No display at all: the export must not need one.
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            self.env.pop(name, None)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.tmp.name, "config")

    def tearDown(self):
        self.tmp.cleanup()

    def export(self, folder, *options):
        return subprocess.run([PROGRAM, "--export-audiobook", self.book, folder] + list(options),
                              env=self.env, capture_output=True, text=True, timeout=600)

    def check_folder(self, folder):
        files = sorted(os.listdir(folder))
        self.assertEqual(files, ["01 CHAPTER 1.opus", "02 CHAPTER 2.opus", "short.m3u"])
        seconds = []
        for number, name in enumerate(files[:2], start=1):
            is_opus, tags, length = opus_facts(os.path.join(folder, name))
            self.assertTrue(is_opus, name)
            self.assertEqual(tags.get("TITLE"), "CHAPTER %d" % number)
            self.assertEqual(tags.get("ALBUM"), "short")
            self.assertEqual(tags.get("TRACKNUMBER"), str(number))
            self.assertEqual(tags.get("TRACKTOTAL"), "2")
            # 140 words a minute, give or take the engine's pauses and the heading.
            expected = self.words[number - 1] / 140 * 60
            self.assertTrue(0.6 * expected < length < 1.6 * expected, (name, length, expected))
            seconds.append(length)
        with open(os.path.join(folder, "short.m3u"), encoding="utf-8") as f:
            playlist = f.read()
        self.assertTrue(playlist.startswith("#EXTM3U\n"), playlist)
        self.assertIn("#EXTINF:%d,CHAPTER 1\n01 CHAPTER 1.opus\n" % round(seconds[0]), playlist)
        self.assertIn("#EXTINF:%d,CHAPTER 2\n02 CHAPTER 2.opus\n" % round(seconds[1]), playlist)
        return seconds

    def test_workers_and_one_process_write_the_same_audiobook(self):
        workers = os.path.join(self.tmp.name, "workers")
        run = self.export(workers, "--jobs", "2")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("2 of 2 chapters done", run.stderr)
        by_workers = self.check_folder(workers)

        alone = os.path.join(self.tmp.name, "alone")
        run = self.export(alone, "--jobs", "1")
        self.assertEqual(run.returncode, 0, run.stderr)
        by_one = self.check_folder(alone)
        # The same speech, however it was shared out: an engine that has spoken a chapter before
        # may pause a few milliseconds differently at the next one's start than a fresh one.
        self.assertAlmostEqual(by_workers[0], by_one[0], places=2)
        for a, b in zip(by_workers, by_one):
            self.assertLess(abs(a - b), 0.01 * a)

    def test_a_chosen_voice_and_speed(self):
        folder = os.path.join(self.tmp.name, "fast")
        run = self.export(folder, "--voice", "espeak:en", "--speed", "280")
        self.assertEqual(run.returncode, 0, run.stderr)
        _, _, length = opus_facts(os.path.join(folder, "01 CHAPTER 1.opus"))
        # Twice the speed, about half the time.
        expected = self.words[0] / 280 * 60
        self.assertTrue(0.6 * expected < length < 1.6 * expected, (length, expected))

    def test_failures_say_why_and_leave_nothing(self):
        blocker = os.path.join(self.tmp.name, "a-file")
        with open(blocker, "w") as f:
            f.write("not a folder")
        run = self.export(os.path.join(blocker, "out"))
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("Cannot create the folder", run.stderr)
        self.assertIn("No file was written", run.stderr)

        folder = os.path.join(self.tmp.name, "unknown-voice")
        run = self.export(folder, "--voice", "espeak:no-such-voice")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("not installed", run.stderr)
        self.assertFalse(os.path.exists(folder) and os.listdir(folder))

        run = self.export(folder, "--speed", "fast")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("--speed", run.stderr)


if __name__ == "__main__":
    unittest.main()
