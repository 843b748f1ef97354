// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/export/OpusFileWriter.h"

#include "common/LexoraError.h"

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <opus/opusenc.h>
#include <unistd.h>

namespace {

QString cannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

// The encoder library, loaded the first time a file is written: only an export needs it, and a
// reader that never exports need not map it (nor libopus behind it) at every start.
struct OpusEnc {
    decltype(&ope_comments_create) commentsCreate = nullptr;
    decltype(&ope_comments_add) commentsAdd = nullptr;
    decltype(&ope_comments_destroy) commentsDestroy = nullptr;
    decltype(&ope_encoder_create_callbacks) createCallbacks = nullptr;
    decltype(&ope_encoder_ctl) ctl = nullptr;
    decltype(&ope_encoder_write) write = nullptr;
    decltype(&ope_encoder_drain) drain = nullptr;
    decltype(&ope_encoder_destroy) destroy = nullptr;
    decltype(&ope_strerror) strerror = nullptr;
    QString error; // why it cannot be used; empty when every function is there
};

const OpusEnc &opusEnc()
{
    static const OpusEnc api = [] {
        OpusEnc a;
        constexpr const char *library = "libopusenc.so.0";
        void *handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            a.error = QStringLiteral("the Ogg Opus encoder cannot be loaded (%1)")
                          .arg(QString::fromLocal8Bit(::dlerror()));
            return a;
        }
        const auto find = [&a, handle, library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            if (!function && a.error.isEmpty())
                a.error = QStringLiteral("the Ogg Opus encoder %1 has no %2")
                              .arg(QString::fromLatin1(library), QString::fromLatin1(name));
        };
        find(a.commentsCreate, "ope_comments_create");
        find(a.commentsAdd, "ope_comments_add");
        find(a.commentsDestroy, "ope_comments_destroy");
        find(a.createCallbacks, "ope_encoder_create_callbacks");
        find(a.ctl, "ope_encoder_ctl");
        find(a.write, "ope_encoder_write");
        find(a.drain, "ope_encoder_drain");
        find(a.destroy, "ope_encoder_destroy");
        find(a.strerror, "ope_strerror");
        return a;
    }();
    return api;
}

} // namespace

OpusFileWriter::OpusFileWriter(const QString &path, int sampleRate, const Tags &tags)
    : m_path(path), m_part(partName(path)), m_rate(sampleRate)
{
    const OpusEnc &ope = opusEnc();
    if (!ope.error.isEmpty())
        throw LexoraError(cannotWrite(path, ope.error));
    if (!m_part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw LexoraError(cannotWrite(path, m_part.errorString()));

    OggOpusComments *comments = ope.commentsCreate();
    if (!comments)
        fail(QStringLiteral("out of memory"));
    ope.commentsAdd(comments, "TITLE", tags.title.toUtf8().constData());
    ope.commentsAdd(comments, "ALBUM", tags.album.toUtf8().constData());
    if (tags.track > 0)
        ope.commentsAdd(comments, "TRACKNUMBER", QByteArray::number(tags.track).constData());
    if (tags.total > 0)
        ope.commentsAdd(comments, "TRACKTOTAL", QByteArray::number(tags.total).constData());

    const OpusEncCallbacks callbacks{&OpusFileWriter::writeBytes, &OpusFileWriter::closeFile};
    int error = OPE_OK;
    m_encoder = ope.createCallbacks(&callbacks, this, comments, sampleRate, 1, 0, &error);
    ope.commentsDestroy(comments);
    if (!m_encoder)
        fail(QString::fromUtf8(ope.strerror(error)));
    ope.ctl(m_encoder, OPUS_SET_BITRATE(BitRate));
    ope.ctl(m_encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    // Encoding, not synthesis, is what an export waits for: eSpeak NG makes speech several hundred
    // times faster than real time, while one core encodes it about 66 times faster at the default
    // complexity 10 and 143 times at 3, and synthetic speech at this rate sounds the same.
    ope.ctl(m_encoder, OPUS_SET_COMPLEXITY(Complexity));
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
        checkWritten(opusEnc().write(m_encoder, samples, n));
        samples += n;
        count -= n;
        m_samples += n;
    }
}

void OpusFileWriter::finish()
{
    if (!m_encoder)
        fail(QStringLiteral("the file was already closed"));
    checkWritten(opusEnc().drain(m_encoder));
    opusEnc().destroy(m_encoder);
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
        opusEnc().destroy(m_encoder);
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
        fail(QString::fromUtf8(opusEnc().strerror(result)));
}
