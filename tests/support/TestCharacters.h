// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small character files for tests: a valid one to start from, and the means to damage it.

#include "speech/agent/formats/LexoraCharacterFormat.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPainter>

namespace TestCharacters {

// The size of each frame picture and of the character in manifest; only the mouth picture m.png is
// smaller, at 8 by 6.
inline const QSize size(32, 40);

// A round figure on a clear background, so that the window's mask has a shape.
inline QByteArray picture(const QSize &pictureSize, const QColor &colour)
{
    // The image is filled clear, so only the ellipse drawn below is opaque.
    QImage image(pictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The ellipse is inset two pixels on every side: for 32 by 40 it fills the 28 by 36 rectangle
    // from (2, 2), so the edges of the picture stay clear.
    p.drawEllipse(QRect(QPoint(0, 0), pictureSize).adjusted(2, 2, -2, -2));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A frame shows one picture for durationMs. The "mouth" array is added only when mouth is true,
// and the Show and Hide frames are built without it.
inline QJsonObject frame(const QString &image, int durationMs, bool mouth = true)
{
    QJsonObject f{{QStringLiteral("image"), image}, {QStringLiteral("duration"), durationMs}};
    if (mouth)
        f.insert(QStringLiteral("mouth"), QJsonArray{12, 24});
    return f;
}

// loopFrom is written only when it is zero or more. With the default of -1 the key is left out, as
// it is for Show, Hide and ReadReturn.
inline QJsonObject animation(const QString &name, const QJsonArray &frames, int loopFrom = -1)
{
    QJsonObject a{{QStringLiteral("name"), name}, {QStringLiteral("frames"), frames}};
    if (loopFrom >= 0)
        a.insert(QStringLiteral("loopFrom"), loopFrom);
    return a;
}

// Durations: Show 300 ms, Hide 200 ms, ReadReturn 200 ms; Idle and Read loop (Read after a
// 100 ms opening frame).
inline QJsonObject manifest()
{
    const QString a = QStringLiteral("a.png");
    const QString b = QStringLiteral("b.png");
    const QString c = QStringLiteral("c.png");
    QJsonArray animations;
    // Idle loops from frame 0, so both of its frames repeat.
    animations.append(animation(QStringLiteral("Idle"), QJsonArray{frame(a, 100), frame(b, 100)}, 0));
    animations.append(animation(QStringLiteral("Show"), QJsonArray{frame(c, 100, false), frame(b, 100, false),
                                                                   frame(a, 100, false)}));
    animations.append(
        animation(QStringLiteral("Hide"), QJsonArray{frame(b, 100, false), frame(c, 100, false)}));
    // Read loops from frame 1, which leaves frame 0 outside the loop.
    animations.append(
        animation(QStringLiteral("Read"), QJsonArray{frame(c, 100), frame(a, 100), frame(b, 100)}, 1));
    animations.append(animation(QStringLiteral("ReadReturn"), QJsonArray{frame(b, 100), frame(a, 100)}));
    // The description names Idle as the rest animation and m.png as its only mouth picture. Width
    // and height come from size, so they match the pictures.
    return QJsonObject{{QStringLiteral("format"), QStringLiteral("lexora-character")},
                       {QStringLiteral("version"), 1},
                       {QStringLiteral("name"), QStringLiteral("Testy")},
                       {QStringLiteral("width"), size.width()},
                       {QStringLiteral("height"), size.height()},
                       {QStringLiteral("voice"), QJsonObject{{QStringLiteral("name"), QStringLiteral("en")},
                                                             {QStringLiteral("wordsPerMinute"), 150}}},
                       {QStringLiteral("idle"), QStringLiteral("Idle")},
                       {QStringLiteral("mouths"), QJsonArray{QStringLiteral("m.png")}},
                       {QStringLiteral("animations"), animations}};
}

// There is one entry for each picture the manifest names. The three frame pictures have distinct
// colours, so a test can tell by colour which one is shown.
inline QMap<QString, QByteArray> pictures()
{
    return {{QStringLiteral("a.png"), picture(size, Qt::red)},
            {QStringLiteral("b.png"), picture(size, Qt::green)},
            {QStringLiteral("c.png"), picture(size, Qt::blue)},
            {QStringLiteral("m.png"), picture(QSize(8, 6), Qt::black)}};
}

// By default this builds the valid character. A test damages it by passing an altered manifest or
// a changed set of entries: the manifest is stored under the format's manifest name, then each
// picture under its own key.
inline QByteArray build(const QJsonObject &description = manifest(),
                        const QMap<QString, QByteArray> &entries = pictures())
{
    LexoraCharacterWriter writer;
    writer.addEntry(LexoraCharacterFormat::manifestName, QJsonDocument(description).toJson());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        writer.addEntry(it.key(), it.value());
    return writer.toBytes();
}

inline QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too, and either one stops the run with qFatal.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test character %s", qPrintable(path));
    return path;
}

} // namespace TestCharacters
