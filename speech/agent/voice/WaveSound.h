// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVector>
#include <functional>

// The sounds characters play with their frames: RIFF WAVE files of PCM or ADPCM samples (decoded by
// libsndfile), turned into the mono signed 16-bit samples of the speech audio. Every size is checked
// against the bytes given; a file that is not such a sound gives a problem and no samples, and a very
// long one is cut.
namespace WaveSound {

struct Decoded {
    int sampleRate = 0;
    QVector<qint16> samples; // mono
    QString problem;         // empty when the sound could be decoded
};

constexpr int maxSeconds = 30;
constexpr int minRate = 1000;
constexpr int maxRate = 192000;

// Decodes any WAVE coding libsndfile reads: 8-bit (unsigned) or 16-bit PCM, Microsoft or IMA ADPCM
// and the rest. The channels are mixed. A cut file keeps the samples (of ADPCM, the whole blocks) it
// holds; one that holds none gives a problem.
Decoded decode(QByteArrayView wave);

// The samples at toRate, band-limited (see Resampler); the same rate, or a rate of 0 or less, leaves
// them alone.
QVector<qint16> resample(const QVector<qint16> &samples, int fromRate, int toRate);

// A sound decoded and brought to rate, as a character's frames play it; the decoded samples' own
// rate becomes rate.
Decoded decodeAt(QByteArrayView wave, int rate);
// Decodes a sound for a character; the program's comes from the voice module, with the library
// that decodes.
using Decoder = std::function<Decoded(QByteArrayView wave, int rate)>;

} // namespace WaveSound
