// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUuid>

// Where a block of a character file lies: an absolute byte offset and a size.
struct AcsLocator {
    quint32 offset = 0;
    quint32 size = 0;
};

// Reads the little-endian fields of one section of a character file. Every read checks the bytes
// it takes against the end of the section, and every count is checked against what the remaining
// bytes could hold before anyone allocates for it. The reader never throws: the first failure is
// kept (problem()), later reads return zeros and empty values, and the caller decides whether the
// failure ends the load or only costs a part of the character.
class AcsByteReader
{
public:
    AcsByteReader() = default;
    // Reads all of data; base is the file offset of data's first byte, for messages.
    explicit AcsByteReader(QByteArrayView data, qint64 base = 0);

    // A reader over the block that locator points at in file; a failed reader when the block does
    // not lie wholly inside the file. what names the block in the message.
    static AcsByteReader section(QByteArrayView file, AcsLocator locator, const QString &what);

    bool ok() const { return m_problem.isEmpty(); }
    // The first failure, worded to follow "is damaged: ".
    const QString &problem() const { return m_problem; }
    // Records a failure found by the caller (only the first one is kept).
    void fail(const QString &problem);

    qint64 position() const { return m_base + m_pos; }
    qsizetype remaining() const { return m_data.size() - m_pos; }

    quint8 u8(const char *what);
    quint16 u16(const char *what);
    qint16 i16(const char *what);
    quint32 u32(const char *what);
    qint32 i32(const char *what);
    QUuid guid(const char *what);
    AcsLocator locator(const char *what);
    // A ULONG count of UTF-16 code units, the units and, when the count is not zero, a NUL unit.
    QString string(const char *what);
    // The next size bytes (a view into the file; empty after a failure).
    QByteArrayView bytes(qsizetype size, const char *what);
    void skip(qsizetype size, const char *what);

    // Checks a count read from the file against the bytes left, each item taking at least
    // minItemSize bytes; returns the count, or 0 after recording a failure.
    quint32 checkedCount(quint32 count, qsizetype minItemSize, const char *what);

private:
    bool take(qsizetype size, const char *what);

    QByteArrayView m_data;
    qint64 m_base = 0;
    qsizetype m_pos = 0;
    QString m_problem;
};
