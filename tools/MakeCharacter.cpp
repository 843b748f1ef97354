// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the character file of Lexi, the reading owl that ships with Lexora Reader, from the
// drawings in OwlArt. Usage: lexora_make_character OUTPUT.acs [PREVIEW-FOLDER]
#include "OwlArt.h"

#include "common/LexoraError.h"
#include "speech/agent/formats/LexoraCharacterFormat.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtMath>
#include <cstdio>

namespace {

// One picture of an animation: the owl's pose and how long it shows, in milliseconds.
struct Frame {
    OwlArt::Pose pose;
    int durationMs;
};

// Gathers animations as JSON and their pictures as PNG bytes, and save then writes both into one
// character file. Every animation must be added before save is called.
class Builder
{
public:
    explicit Builder(QString previewDir) : m_previewDir(std::move(previewDir)) {}

    // Frames keep their order, and each names its picture. A loopFrom of 0 or more is written as
    // the index of the frame that playback loops back to; -1 leaves the field out.
    void addAnimation(const QString &name, const QVector<Frame> &frames, int loopFrom = -1)
    {
        QJsonArray jsonFrames;
        for (const Frame &f : frames) {
            QJsonObject frame;
            frame.insert(QStringLiteral("image"), picture(OwlArt::draw(f.pose), name));
            frame.insert(QStringLiteral("duration"), f.durationMs);
            // The mouth pictures fit the owl at its full size.
            if (qFuzzyCompare(f.pose.scale, 1.0)) {
                // The anchor follows the frame's bob, so the mouth picture stays on the beak as
                // the owl moves up and down.
                const QPoint anchor = OwlArt::mouthAnchor(f.pose.bob);
                frame.insert(QStringLiteral("mouth"), QJsonArray{anchor.x(), anchor.y()});
            }
            jsonFrames.append(frame);
        }
        QJsonObject animation;
        animation.insert(QStringLiteral("name"), name);
        animation.insert(QStringLiteral("frames"), jsonFrames);
        if (loopFrom >= 0)
            animation.insert(QStringLiteral("loopFrom"), loopFrom);
        m_animations.append(animation);
    }

    void save(const QString &path)
    {
        QJsonArray mouths;
        // Three mouth pictures, from about a third open to fully open; they go through picture()
        // like frames do, so their names start with "mouth".
        for (double open : {0.35, 0.7, 1.0})
            mouths.append(picture(OwlArt::mouth(open), QStringLiteral("mouth")));
        QJsonObject manifest;
        manifest.insert(QStringLiteral("format"), QStringLiteral("lexora-character"));
        manifest.insert(QStringLiteral("version"), LexoraCharacterFormat::version);
        manifest.insert(QStringLiteral("name"), QStringLiteral("Lexi"));
        manifest.insert(QStringLiteral("description"),
                        QStringLiteral("Lexi, the reading owl: Lexora Reader's own speaking character"));
        manifest.insert(QStringLiteral("width"), OwlArt::width);
        manifest.insert(QStringLiteral("height"), OwlArt::height);
        manifest.insert(QStringLiteral("voice"),
                        QJsonObject{{QStringLiteral("name"), QStringLiteral("en-us")},
                                    {QStringLiteral("wordsPerMinute"), 140},
                                    {QStringLiteral("pitch"), 58}});
        manifest.insert(QStringLiteral("idle"), QStringLiteral("Idle"));
        manifest.insert(QStringLiteral("mouths"), mouths);
        manifest.insert(QStringLiteral("animations"), m_animations);
        // The manifest is the first entry, followed by the pictures in the order they were first
        // made.
        LexoraCharacterWriter writer;
        writer.addEntry(LexoraCharacterFormat::manifestName,
                        QJsonDocument(manifest).toJson(QJsonDocument::Indented));
        for (const auto &entry : std::as_const(m_pictures))
            writer.addEntry(entry.first, entry.second);
        writer.save(path);
    }

private:
    // Frames that look the same are stored once.
    QString picture(const QImage &image, const QString &animation)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG", 0);
        // Pictures are compared by the SHA-1 of their PNG bytes, so two poses that draw the same
        // pixels share one entry and one name.
        const QByteArray hash = QCryptographicHash::hash(png, QCryptographicHash::Sha1);
        const auto known = m_byHash.constFind(hash);
        if (known != m_byHash.constEnd())
            return *known;
        // The number is the count of pictures stored so far, so names are unique across all
        // animations, and a reused picture keeps the name of the animation that first drew it.
        // Example: the first picture of Idle is idle-000.png.
        const QString name = QStringLiteral("%1-%2.png")
                                 .arg(animation.toLower())
                                 .arg(m_pictures.size(), 3, 10, QLatin1Char('0'));
        m_byHash.insert(hash, name);
        m_pictures.append({name, png});
        // Only new pictures go to the preview folder, and the .png extension picks the format.
        if (!m_previewDir.isEmpty())
            image.save(m_previewDir + QLatin1Char('/') + name);
        return name;
    }

    QString m_previewDir;
    QJsonArray m_animations;
    QHash<QByteArray, QString> m_byHash;
    QList<QPair<QString, QByteArray>> m_pictures;
};

// A loop of 36 frames at 80 ms each: a slow bob, a glance left at frames 6 to 11 and right at 27
// to 31, and a blink over frames 20 to 22 whose middle frame is fully shut.
QVector<Frame> idle()
{
    QVector<Frame> frames;
    for (int i = 0; i < 36; ++i) {
        Frame f{{}, 80};
        // 1.2 * sin rounds to a bob of -1, 0 or 1 pixel.
        f.pose.bob = qRound(1.2 * std::sin(2 * M_PI * i / 36.0));
        if (i >= 6 && i <= 11)
            f.pose.look = QPointF(-3.5, 0.5);
        if (i >= 27 && i <= 31)
            f.pose.look = QPointF(3.5, -1);
        if (i == 20 || i == 22)
            f.pose.blink = 0.55;
        if (i == 21)
            f.pose.blink = 1.0;
        frames.append(f);
    }
    return frames;
}

// One frame per scale, each frameMs long, with every other part of the pose left at its default.
QVector<Frame> scaled(const QVector<double> &scales, int frameMs = 50)
{
    QVector<Frame> frames;
    for (double s : scales) {
        Frame f{{}, frameMs};
        f.pose.scale = s;
        frames.append(f);
    }
    return frames;
}

QVector<Frame> read()
{
    QVector<Frame> frames;
    // Up comes the book...
    for (double b : {0.35, 0.7, 1.0}) {
        Frame f{{}, 70};
        f.pose.book = b;
        f.pose.look = QPointF(0, 2 * b);
        frames.append(f);
    }
    // ...and the eyes run along the lines; now and then a page turns.
    for (int i = 0; i < 28; ++i) {
        Frame f{{}, 80};
        f.pose.book = 1.0;
        if (i >= 24 && i <= 26) {
            // Frames 24, 25 and 26 give page values of 0.25, 0.5 and 0.75.
            f.pose.page = (i - 23) / 4.0;
            f.pose.look = QPointF(2, 3.5);
        } else {
            // Eight frames a line: six along it, two back to the start of the next, a little lower.
            const int step = i % 8;
            const int line = i / 8;
            // qMin holds steps 6 and 7 at x = +4, so x runs from -4 to +4 over steps 0 to 6; y
            // drops 0.7 for each line.
            f.pose.look = QPointF(-4 + 8.0 * qMin(step, 6) / 6.0, 3 + 0.7 * line);
        }
        // The owl bobs on frames 13 and 27 only.
        f.pose.bob = (i % 14 == 13) ? 1 : 0;
        frames.append(f);
    }
    return frames;
}

QVector<Frame> readReturn()
{
    QVector<Frame> frames;
    // The book goes back down to 0, after which draw shows the wings in their usual place again.
    for (double b : {0.8, 0.55, 0.3, 0.0}) {
        Frame f{{}, 70};
        f.pose.book = b;
        f.pose.look = QPointF(0, 2 * b);
        frames.append(f);
    }
    return frames;
}

QVector<Frame> greet()
{
    QVector<Frame> frames;
    for (double w : {0.3, 0.6, 0.8, 0.6, 0.8, 0.6, 0.3, 0.0}) {
        Frame f{{}, 80};
        f.pose.wingWave = w;
        // The eyes shut on the frames where the wing is highest, at 0.8.
        f.pose.blink = w > 0.7 ? 1.0 : 0.0;
        frames.append(f);
    }
    return frames;
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform lets QGuiApplication start and QPainter draw without a display; it
    // must be set before the application object is made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.acs [PREVIEW-FOLDER]\n", argv[0]);
        return 2;
    }
    const QString previewDir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!previewDir.isEmpty())
        QDir().mkpath(previewDir);
    // Building or saving failures arrive as LexoraError and end with exit code 1; a missing output
    // argument ends with 2.
    try {
        Builder builder(previewDir);
        // Idle loops back to its first frame.
        builder.addAnimation(QStringLiteral("Idle"), idle(), 0);
        // Speech waits for Show to finish, so the pop-in is kept short: the first word follows within
        // a tenth of a second of Read From Caret.
        builder.addAnimation(QStringLiteral("Show"), scaled({0.45, 0.9, 1.0}, 33));
        builder.addAnimation(QStringLiteral("Hide"), scaled({1.0, 1.02, 0.9, 0.65, 0.4, 0.15}));
        builder.addAnimation(QStringLiteral("Read"), read(), 3);
        builder.addAnimation(QStringLiteral("ReadReturn"), readReturn());
        builder.addAnimation(QStringLiteral("Greet"), greet());
        builder.save(QString::fromLocal8Bit(argv[1]));
    } catch (const LexoraError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
