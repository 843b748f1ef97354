// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the fuzzer's seed corpus with the test-only character writer: make_seeds <folder>.
#include "tests/support/AcsTestWriter.h"

#include <QDir>
#include <QFile>

using namespace AcsTestWriter;

namespace {
// Writes bytes to name inside folder. qFatal ends the program when the file cannot be opened or is
// written short, so no half-written seed is left behind unnoticed.
void write(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        qFatal("usage: make_seeds <folder>");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates the folder and any missing parents; a folder that already exists is kept.
    QDir().mkpath(folder);

    const Character full = sample();
    write(folder, QStringLiteral("sample.acs"), build(full));

    // Same character as the sample, but with both the pixels and the regions of every image stored
    // uncompressed.
    Character plain = full;
    for (Image &image : plain.images) {
        image.compressed = false;
        image.regionCompressed = false;
    }
    plain.flags = (1u << 4) | (1u << 8);
    plain.trayMask.clear();
    plain.trayColor.clear();
    plain.names.resize(1);
    write(folder, QStringLiteral("uncompressed-no-voice.acs"), build(plain));

    // A two-colour palette and one compressed 2×2 image whose pixels alternate between the two
    // entries.
    Character tiny;
    tiny.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    Image dot;
    dot.width = 2;
    dot.height = 2;
    dot.pixels = QByteArray("\x00\x01\x01\x00", 4);
    dot.compressed = true;
    tiny.images = {dot};
    Frame frame;
    frame.images = {{0, 1, 1}};
    // Each of the two identical frames branches back to frame 0 half of the time and exits to
    // frame 0.
    frame.branches = {{0, 50}};
    frame.exitFrame = 0;
    tiny.animations = {{QStringLiteral("Loop"), 1, QString(), {frame, frame}}};
    write(folder, QStringLiteral("tiny-loop.acs"), build(tiny));

    // Frames that last no time, looping for ever; and a character known only by its states.
    Character still = tiny;
    // Every frame lasts no time and branches back to frame 0 with certainty, so playing it can
    // only end at a step limit.
    for (Frame &f : still.animations[0].frames) {
        f.duration = 0;
        f.branches = {{0, 100}};
    }
    write(folder, QStringLiteral("zero-duration-loop.acs"), build(still));
    // Every animation is renamed with an "Other" prefix. The character can then be reached only
    // through its state names, which point at the renamed animations.
    Character states = full;
    for (Animation &a : states.animations)
        a.name = QStringLiteral("Other") + a.name;
    states.states = {{QStringLiteral("Showing"), {QStringLiteral("OtherShow")}},
                     {QStringLiteral("Speaking"), {QStringLiteral("OtherSpeak")}},
                     {QStringLiteral("IdlingLevel1"), {QStringLiteral("OtherIdle")}}};
    write(folder, QStringLiteral("states-only.acs"), build(states));
    return 0;
}
