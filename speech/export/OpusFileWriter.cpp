// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/export/OpusFileWriter.h"

#include "common/LexoraError.h"

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <opus/opusenc.h>
#include <unistd.h>

namespace {

QString cannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

OpusFileWriter::OpusFileWriter(const QString &path, int sampleRate, const Tags &tags)
    : m_path(path), m_part(partName(path)), m_rate(sampleRate)
{
    if (!m_part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw LexoraError(cannotWrite(path, m_part.errorString()));

    OggOpusComments *comments = ope_comments_create();
    if (!comments)
        fail(QStringLiteral("out of memory"));
    ope_comments_add(comments, "TITLE", tags.title.toUtf8().constData());
    ope_comments_add(comments, "ALBUM", tags.album.toUtf8().constData());
    if (tags.track > 0)
        ope_comments_add(comments, "TRACKNUMBER", QByteArray::number(tags.track).constData());
    if (tags.total > 0)
        ope_comments_add(comments, "TRACKTOTAL", QByteArray::number(tags.total).constData());

    const OpusEncCallbacks callbacks{&OpusFileWriter::writeBytes, &OpusFileWriter::closeFile};
    int error = OPE_OK;
    m_encoder = ope_encoder_create_callbacks(&callbacks, this, comments, sampleRate, 1, 0, &error);
    ope_comments_destroy(comments);
    if (!m_encoder)
        fail(QString::fromUtf8(ope_strerror(error)));
    ope_encoder_ctl(m_encoder, OPUS_SET_BITRATE(BitRate));
    ope_encoder_ctl(m_encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    // Encoding, not synthesis, is what an export waits for: eSpeak NG makes speech several hundred
    // times faster than real time, while one core encodes it about 66 times faster at the default
    // complexity 10 and 143 times at 3, and synthetic speech at this rate sounds the same.
    ope_encoder_ctl(m_encoder, OPUS_SET_COMPLEXITY(Complexity));
}

OpusFileWriter::~OpusFileWriter()
{
    abandon();
}

void OpusFileWriter::write(const qint16 *samples, qsizetype count)
{
    if (!m_encoder)
        fail(QStringLiteral("the file was already closed"));
    // The library takes an int count; a chunk never comes near it, but a caller may hand anything.
    while (count > 0) {
        const int n = int(qMin<qsizetype>(count, 1 << 20));
        checkWritten(ope_encoder_write(m_encoder, samples, n));
        samples += n;
        count -= n;
        m_samples += n;
    }
}

void OpusFileWriter::finish()
{
    if (!m_encoder)
        fail(QStringLiteral("the file was already closed"));
    checkWritten(ope_encoder_drain(m_encoder));
    ope_encoder_destroy(m_encoder);
    m_encoder = nullptr;
    // On a full disk the last pages may fail only when they are flushed or synced.
    if (!m_part.flush() || ::fsync(m_part.handle()) != 0)
        fail(m_part.errorString().isEmpty() ? QStringLiteral("the disk refused the data")
                                            : m_part.errorString());
    m_part.close();
    const QByteArray from = QFile::encodeName(m_part.fileName());
    const QByteArray to = QFile::encodeName(m_path);
    // One rename, which replaces an older file of the name at once.
    if (std::rename(from.constData(), to.constData()) != 0)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
}

void OpusFileWriter::abandon()
{
    if (m_encoder) {
        ope_encoder_destroy(m_encoder);
        m_encoder = nullptr;
    }
    if (m_part.isOpen())
        m_part.close();
    if (m_part.exists())
        m_part.remove();
}

int OpusFileWriter::writeBytes(void *self, const unsigned char *data, int length)
{
    auto *writer = static_cast<OpusFileWriter *>(self);
    if (!writer->m_writeError.isEmpty())
        return 1;
    if (writer->m_part.write(reinterpret_cast<const char *>(data), length) != length) {
        writer->m_writeError = writer->m_part.errorString();
        return 1;
    }
    return 0;
}

int OpusFileWriter::closeFile(void *self)
{
    Q_UNUSED(self)
    return 0; // the file is closed once the encoder is done with it, in finish() or abandon()
}

void OpusFileWriter::fail(const QString &reason)
{
    abandon();
    throw LexoraError(cannotWrite(m_path, reason));
}

void OpusFileWriter::checkWritten(int result)
{
    if (!m_writeError.isEmpty())
        fail(m_writeError);
    if (result != OPE_OK)
        fail(QString::fromUtf8(ope_strerror(result)));
}
