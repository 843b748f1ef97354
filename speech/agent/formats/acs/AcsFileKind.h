// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

// Tells the old agent platform's kinds of file apart by their first bytes, so that a loader can
// pick the version 2 reader and refuse the other kinds with a message that says what they are.
namespace AcsFileKind {

enum Kind {
    Unknown,
    Character2,   // single-file version 2 character: bytes C3 AB CD AB (the ULONG 0xABCDABC3)
    WebCharacter, // web-delivery character (.acf): C4 AB CD AB, or C2 AB CD AB in older files
    WebAnimation, // one animation of a web-delivery character (.aca): starts with its version
    Character15,  // version 1.5 character: an OLE compound document (D0 CF 11 E0 A1 B1 1A E1)
};

// The version 2 signature as it appears at the start of a file.
QByteArrayView signature();

// How many leading bytes detect() wants to see.
constexpr qsizetype headSize = 8;

// Decides from head (the first bytes of a file, possibly fewer than headSize) and, for the .aca
// files that have no signature of their own, from the file name.
Kind detect(QByteArrayView head, const QString &fileName = QString());

// The message that refuses a file of this kind, naming the file and what it is; empty for
// Character2.
QString refusal(Kind kind, const QString &path);

} // namespace AcsFileKind
