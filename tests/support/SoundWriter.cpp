// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SoundWriter.h"

#include <sndfile.h>

#include <cstring>

namespace {

// The WAVE bytes libsndfile writes, with a cursor into them; each callback below receives this as
// its user data.
struct MemoryFile {
    QByteArray bytes;
    sf_count_t position = 0;
};

sf_count_t fileLength(void *file)
{
    return static_cast<MemoryFile *>(file)->bytes.size();
}

sf_count_t seekFile(sf_count_t offset, int whence, void *file)
{
    auto *f = static_cast<MemoryFile *>(file);
    // Any whence other than SEEK_SET or SEEK_CUR counts from the end of the bytes written so far.
    const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : f->bytes.size();
    f->position = from + offset;
    return f->position;
}

sf_count_t readFile(void *to, sf_count_t count, void *file)
{
    auto *f = static_cast<MemoryFile *>(file);
    // The read is clamped to what lies between the cursor and the end, and to zero when a seek has
    // put the cursor past the end.
    const sf_count_t n = qMax<sf_count_t>(0, qMin<sf_count_t>(count, f->bytes.size() - f->position));
    memcpy(to, f->bytes.constData() + f->position, size_t(n));
    f->position += n;
    return n;
}

sf_count_t writeFile(const void *from, sf_count_t count, void *file)
{
    auto *f = static_cast<MemoryFile *>(file);
    // A write that runs past the end grows the array. A write after a seek back overwrites in
    // place.
    if (f->position + count > f->bytes.size())
        f->bytes.resize(f->position + count);
    memcpy(f->bytes.data() + f->position, from, size_t(count));
    f->position += count;
    return count;
}

sf_count_t tellFile(void *file)
{
    return static_cast<MemoryFile *>(file)->position;
}

} // namespace

namespace SoundWriter {

QByteArray wave(const QVector<qint16> &interleaved, int channels, int rate, int coding)
{
    MemoryFile file;
    SF_VIRTUAL_IO io{fileLength, seekFile, readFile, writeFile, tellFile};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | coding;
    SNDFILE *sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!sound)
        qFatal("libsndfile cannot write the test sound: %s", sf_strerror(nullptr));
    // sf_writef_short counts frames, not samples: 6 interleaved samples in 2 channels make 3
    // frames. qMax keeps a channel count of zero from dividing by zero.
    sf_writef_short(sound, interleaved.constData(), interleaved.size() / qMax(1, channels));
    // The bytes are returned only after sf_close, which lets libsndfile finish the file's header
    // first.
    sf_close(sound);
    return file.bytes;
}

} // namespace SoundWriter
