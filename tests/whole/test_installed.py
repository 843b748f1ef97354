# SPDX-License-Identifier: GPL-3.0-or-later
"""The program installed into a temporary prefix: its launcher and metainfo validate, and started from
there (in a folder with no help.htm) it finds its help document and its characters."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from xsession import XSession

BUILD = os.environ.get("LEXORA_BUILD_DIR")


class InstalledTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="lexora-install-")
        cls.prefix = os.path.join(cls.tmp.name, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        cls.share = os.path.join(cls.prefix, "share")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_layout(self):
        self.assertTrue(os.access(os.path.join(self.prefix, "bin", "LexoraReader"), os.X_OK))
        # The speech engines and the audio, loaded by the program when it first needs them.
        modules = [os.path.join(root, name) for root, _, names in os.walk(self.prefix) for name in names
                   if name == "liblexora-voice.so"]
        self.assertEqual([os.path.relpath(m, self.prefix).split(os.sep)[-2] for m in modules], ["lexora-reader"])
        for path in ["lexora-reader/help.htm", "applications/org.lexora.LexoraReader.desktop",
                     "metainfo/org.lexora.LexoraReader.metainfo.xml",
                     "icons/hicolor/scalable/apps/lexora-reader.svg", "lexora-reader/characters/Lexi.acs"] + \
                    ["icons/hicolor/%dx%d/apps/lexora-reader.png" % (s, s) for s in (16, 24, 32, 48, 64, 128, 256)]:
            self.assertTrue(os.path.isfile(os.path.join(self.share, path)), path)

    def test_launcher_and_metainfo_validate(self):
        if not shutil.which("desktop-file-validate") or not shutil.which("appstreamcli"):
            self.skipTest("desktop-file-utils or appstream not installed")
        subprocess.run(["desktop-file-validate",
                        os.path.join(self.share, "applications/org.lexora.LexoraReader.desktop")], check=True)
        subprocess.run(["appstreamcli", "validate", "--no-net",
                        os.path.join(self.share, "metainfo/org.lexora.LexoraReader.metainfo.xml")], check=True)

    def test_installed_program_finds_its_help(self):
        x = XSession(os.path.join(self.prefix, "bin", "LexoraReader"))
        try:
            # A stand-in for the desktop's opener records what the program asks it to open.
            bindir = os.path.join(x.tmp.name, "fakebin")
            os.makedirs(bindir)
            log = os.path.join(x.tmp.name, "opened.log")
            opener = os.path.join(bindir, "xdg-open")
            with open(opener, "w") as f:
                f.write("#!/bin/sh\necho \"$1\" >> '%s'\n" % log)
            os.chmod(opener, stat.S_IRWXU)
            x.env["PATH"] = bindir + os.pathsep + x.env["PATH"]
            # A reader that has run before without a character: a first run would have chosen the
            # shipped one already.
            with open(os.path.join(x.config_home, "Lexora.ini"), "w") as f:
                f.write("[Main]\nPuppet=\n")
            main = x.start()
            x.keys(main, "alt+h", "c")
            deadline = time.time() + 10
            while not os.path.exists(log) and time.time() < deadline:
                time.sleep(0.1)
            with open(log) as f:
                opened = f.read().strip()
            self.assertEqual(opened, "file://" + os.path.join(self.share, "lexora-reader", "help.htm"))
            # Select Agent opens in the installed characters folder: the bare name picks the character.
            # Loading it starts the speech engine, which the program finds in its installed voice
            # module; without the module the load fails and no character window comes.
            x.keys(main, "alt+a", "s")
            dialog = x.wait_window("^Open$")
            x.type(dialog, "Lexi.acs")
            x.keys(dialog, "Return")
            x.wait_window("^Lexi$", timeout=10)
            x.keys(main, "alt+f", "x")
            self.assertEqual(x.wait_exit(), 0, x.output())
        finally:
            x.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
