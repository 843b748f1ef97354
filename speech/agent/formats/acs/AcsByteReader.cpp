// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/formats/acs/AcsByteReader.h"

#include <QtEndian>

// base is only added in position(), so reads index data from 0 while messages give file offsets.
AcsByteReader::AcsByteReader(QByteArrayView data, qint64 base) : m_data(data), m_base(base) {}

AcsByteReader AcsByteReader::section(QByteArrayView file, AcsLocator locator, const QString &what)
{
    // The end is summed in 64 bits so that two 32-bit fields cannot wrap. For example, offset
    // 0xFFFFFFF0 with size 0x20 gives an end past any file instead of 0x10.
    const qint64 end = qint64(locator.offset) + qint64(locator.size);
    if (end > file.size()) {
        // A default reader has an empty view, so its reads would fail anyway. Recording the
        // problem here makes the block's own description the message, ahead of any later "runs
        // past the end".
        AcsByteReader failed;
        failed.fail(QStringLiteral("%1 (byte %2, %3 bytes) lies past the end of the file (%4 bytes)")
                        .arg(what)
                        .arg(locator.offset)
                        .arg(locator.size)
                        .arg(file.size()));
        return failed;
    }
    // The base is the block's offset, so positions in later messages count from the start of the
    // file.
    return AcsByteReader(file.sliced(locator.offset, locator.size), locator.offset);
}

void AcsByteReader::fail(const QString &problem)
{
    // Later failures usually follow from the first one, so only the first is kept as the message.
    if (m_problem.isEmpty())
        m_problem = problem;
}

// Only checks; it never moves m_pos, which each caller advances after reading. Once the reader has
// failed, every call returns false without a new message.
bool AcsByteReader::take(qsizetype size, const char *what)
{
    if (!ok())
        return false;
    if (size < 0 || size > remaining()) {
        fail(QStringLiteral("%1 at byte %2 runs past the end of its block")
                 .arg(QLatin1String(what))
                 .arg(position()));
        return false;
    }
    return true;
}

quint8 AcsByteReader::u8(const char *what)
{
    if (!take(1, what))
        return 0;
    return quint8(m_data[m_pos++]);
}

quint16 AcsByteReader::u16(const char *what)
{
    if (!take(2, what))
        return 0;
    // Reads through a byte pointer, so the field needs no alignment inside the block.
    const quint16 value = qFromLittleEndian<quint16>(m_data.data() + m_pos);
    m_pos += 2;
    return value;
}

qint16 AcsByteReader::i16(const char *what)
{
    // The 16 bits are reinterpreted, so 0xFFFF becomes -1.
    return qint16(u16(what));
}

quint32 AcsByteReader::u32(const char *what)
{
    if (!take(4, what))
        return 0;
    const quint32 value = qFromLittleEndian<quint32>(m_data.data() + m_pos);
    m_pos += 4;
    return value;
}

qint32 AcsByteReader::i32(const char *what)
{
    return qint32(u32(what));
}

QUuid AcsByteReader::guid(const char *what)
{
    if (!take(16, what))
        return {};
    const char *p = m_data.data() + m_pos;
    m_pos += 16;
    const auto b = [p](int i) { return uchar(p[i]); };
    // The first three GUID fields are little-endian integers of 32, 16 and 16 bits; the last eight
    // bytes are taken in order.
    return QUuid(qFromLittleEndian<quint32>(p), qFromLittleEndian<quint16>(p + 4),
                 qFromLittleEndian<quint16>(p + 6), b(8), b(9), b(10), b(11), b(12), b(13), b(14), b(15));
}

AcsLocator AcsByteReader::locator(const char *what)
{
    AcsLocator result;
    // Offset comes before size; after a failure both read as 0.
    result.offset = u32(what);
    result.size = u32(what);
    return result;
}

QString AcsByteReader::string(const char *what)
{
    const quint32 units = u32(what);
    // A zero count has no NUL unit after it, so nothing more is read.
    if (units == 0 || !ok())
        return {};
    // The count comes from the file: compare it with what is left before multiplying, so that a
    // huge count can neither overflow nor allocate.
    if (qint64(units) + 1 > remaining() / 2) {
        // position() - 4 points back at the count itself.
        fail(QStringLiteral("%1 at byte %2 says it has %3 characters, more than its block holds")
                 .arg(QLatin1String(what))
                 .arg(position() - 4)
                 .arg(units));
        return {};
    }
    const char *p = m_data.data() + m_pos;
    QString text(qsizetype(units), Qt::Uninitialized);
    for (quint32 i = 0; i < units; ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(p + 2 * qsizetype(i)));
    // The + 2 steps over the NUL unit without checking its value.
    m_pos += 2 * qsizetype(units) + 2;
    return text;
}

QByteArrayView AcsByteReader::bytes(qsizetype size, const char *what)
{
    if (!take(size, what))
        return {};
    // A view into the reader's bytes, valid only while the data it was built on lives.
    const QByteArrayView view = m_data.sliced(m_pos, size);
    m_pos += size;
    return view;
}

void AcsByteReader::skip(qsizetype size, const char *what)
{
    if (take(size, what))
        m_pos += size;
}

quint32 AcsByteReader::checkedCount(quint32 count, qsizetype minItemSize, const char *what)
{
    if (!ok())
        return 0;
    // The product is taken in 64 bits, so even a count near 2^32 cannot overflow. Example: 1000
    // entries of at least 12 bytes need 12000 bytes left.
    if (qint64(count) * minItemSize > remaining()) {
        fail(QStringLiteral("%1 at byte %2 counts %3 entries, more than its block can hold")
                 .arg(QLatin1String(what))
                 .arg(position())
                 .arg(count));
        return 0;
    }
    return count;
}
