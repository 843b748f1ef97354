// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/formats/acs/AcsFileKind.h"

#include <QFileInfo>
#include <QtEndian>

namespace {
constexpr char character2[] = "\xC3\xAB\xCD\xAB";
constexpr char webCharacter[] = "\xC4\xAB\xCD\xAB";
constexpr char oldWebCharacter[] = "\xC2\xAB\xCD\xAB";
constexpr char compoundDocument[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// The versions an animation file of a web-delivery character starts with (1.28 to 2.1).
constexpr quint32 webAnimationVersions[] = {0x0001001C, 0x0001001E, 0x0001001F, 0x00020001};
} // namespace

QByteArrayView AcsFileKind::signature()
{
    // These are the same four bytes that detect() tests for Character2.
    return QByteArrayView(character2, 4);
}

AcsFileKind::Kind AcsFileKind::detect(QByteArrayView head, const QString &fileName)
{
    // Byte signatures are tested before the file name, so a file named .aca that carries a
    // character signature is classed by its bytes.
    if (head.startsWith(QByteArrayView(character2, 4)))
        return Character2;
    if (head.startsWith(QByteArrayView(webCharacter, 4)) ||
        head.startsWith(QByteArrayView(oldWebCharacter, 4)))
        return WebCharacter;
    // This test needs all eight bytes, so a shorter head never matches it.
    if (head.startsWith(QByteArrayView(compoundDocument, 8)))
        return Character15;
    // The comparison ignores case, so ".ACA" also counts; this check comes before the version test
    // because these files have no signature.
    if (fileName.endsWith(QLatin1String(".aca"), Qt::CaseInsensitive))
        return WebAnimation;
    // A head shorter than four bytes cannot hold a version, and reading one would go past its end.
    if (head.size() >= 4) {
        const quint32 first = qFromLittleEndian<quint32>(head.data());
        for (quint32 version : webAnimationVersions)
            if (first == version)
                return WebAnimation;
    }
    return Unknown;
}

QString AcsFileKind::refusal(Kind kind, const QString &path)
{
    // Only the file name, without its directories, appears in the messages.
    const QString name = QFileInfo(path).fileName();
    switch (kind) {
    case Character2:
        // An empty message means the file is not refused.
        return {};
    case WebCharacter:
        return QStringLiteral("\"%1\" is a web-delivery character (.acf) of the old agent platform, whose "
                              "animations are kept in separate .aca files; only single-file version 2 "
                              "characters (.acs) can be loaded")
            .arg(name);
    case WebAnimation:
        return QStringLiteral("\"%1\" is one animation (.aca) of a web-delivery character of the old agent "
                              "platform, not a character; only single-file version 2 characters (.acs) can "
                              "be loaded")
            .arg(name);
    case Character15:
        return QStringLiteral("\"%1\" is a version 1.5 character of the old agent platform (an OLE compound "
                              "document); only version 2 characters can be loaded")
            .arg(name);
    case Unknown:
        break;
    }
    // Unknown, and any value outside the enum, ends up here.
    return QStringLiteral("\"%1\" is not a character file of the old agent platform: it does not start with "
                          "the version 2 signature")
        .arg(name);
}
