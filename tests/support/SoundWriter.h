// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QVector>

// Compressed WAVE files, as character files carry them, written by libsndfile into memory.
namespace SoundWriter {

// A WAVE file of frames of interleaved samples in coding, one of libsndfile's subtypes
// (SF_FORMAT_MS_ADPCM, SF_FORMAT_IMA_ADPCM, SF_FORMAT_PCM_16...).
QByteArray wave(const QVector<qint16> &interleaved, int channels, int rate, int coding);

} // namespace SoundWriter
