// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

struct OggOpusEnc;

// One Ogg Opus file of speech, written as it is spoken: mono 16-bit samples go in as they come and
// are encoded at once (32 kbit/s, tuned for voice), so that a chapter of any length never
// piles up in memory. The file is written under a temporary name beside its own ("….part") and takes
// its name only once it is whole; a writer that is abandoned, fails or is destroyed unfinished
// removes what it wrote, so no half file is ever left under the real name.
class OpusFileWriter
{
public:
    // What the file's comments say: the chapter's title, the book as the album, the track's
    // number and how many tracks there are.
    struct Tags {
        QString title;
        QString album;
        int track = 0;
        int total = 0;
    };

    static constexpr int BitRate = 32000;
    static constexpr int Complexity = 3;

    // Starts the file at path for audio at sampleRate samples a second. Throws LexoraError saying
    // why when the temporary file cannot be made (a folder that is missing or not writable).
    OpusFileWriter(const QString &path, int sampleRate, const Tags &tags);
    ~OpusFileWriter();
    OpusFileWriter(const OpusFileWriter &) = delete;
    OpusFileWriter &operator=(const OpusFileWriter &) = delete;

    // Encodes count samples. Throws LexoraError when writing fails (a full disk); the temporary
    // file is then gone.
    void write(const qint16 *samples, qsizetype count);
    // Ends the stream, makes sure the file is on the disk and gives it its name, replacing a file
    // of that name. Throws LexoraError when any of that fails; nothing is then left behind.
    void finish();
    // Drops what was written; the file at path is left as it was.
    void abandon();

    // Samples written so far, and their duration in seconds.
    qint64 samples() const { return m_samples; }
    double seconds() const { return m_rate > 0 ? double(m_samples) / m_rate : 0.0; }
    const QString &path() const { return m_path; }
    // The temporary name a file is written under until it is whole.
    static QString partName(const QString &path) { return path + QStringLiteral(".part"); }

private:
    static int writeBytes(void *self, const unsigned char *data, int length);
    static int closeFile(void *self);
    [[noreturn]] void fail(const QString &reason);
    void checkWritten(int result);

    QString m_path;
    QFile m_part;
    OggOpusEnc *m_encoder = nullptr;
    int m_rate = 0;
    qint64 m_samples = 0;
    QString m_writeError; // set by the write callback, which may not throw through the library
};
