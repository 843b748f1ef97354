// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/AudioOutput.h"

#include "speech/agent/base/AgentLog.h"
#include "speech/agent/voice/PcmConverter.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>

namespace {

// Audio converted but not yet taken by the device; more is refused until it drains.
constexpr int pendingLimitMs = 300;
// The device's own buffer: long enough to ride over a busy GUI thread, short enough that the
// word balloon and the end of a speech stay in step with what is heard.
constexpr int deviceBufferMs = 150;

// Speech through Qt Multimedia's audio sink in push mode. Underruns between speeches are normal:
// the sink then plays silence until the next samples arrive. A sink that fails goes on taking
// samples silently, so a speech still ends by the clock.
class SinkAudioOutput : public AudioOutput
{
public:
    SinkAudioOutput(const QAudioDevice &device, int sampleRate)
    {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        m_format = format;
        m_converter = std::make_unique<PcmConverter>(sampleRate, format);
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->setBufferSize(format.bytesForDuration(qint64(deviceBufferMs) * 1000));
        m_device = m_sink->start();
        if (!m_device || m_sink->error() != QAudio::NoError)
            qCWarning(lcAgent) << "audio output" << device.description()
                               << "did not open:" << m_sink->error();
        m_flush.setInterval(10);
        m_flush.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_flush, &QTimer::timeout, [this] { flush(); });
        qCInfo(lcAgent) << "audio output" << device.description() << format;
    }

    qint64 write(const qint16 *samples, qint64 count) override
    {
        if (!working())
            return count;
        if (m_pending.size() > m_format.bytesForDuration(qint64(pendingLimitMs) * 1000))
            return 0;
        m_pending += m_converter->convert(samples, count);
        flush();
        return count;
    }

    bool isAudible() const override { return working(); }

    void stop() override
    {
        m_pending.clear();
        m_flush.stop();
        if (!working())
            return;
        // reset() throws away what the device holds; push mode then needs a fresh start.
        m_sink->reset();
        m_device = m_sink->start();
    }

private:
    bool working() const
    {
        return m_device && m_sink->error() != QAudio::FatalError && m_sink->error() != QAudio::OpenError;
    }

    void flush()
    {
        if (!working()) {
            m_pending.clear();
            m_flush.stop();
            return;
        }
        const int frame = qMax(1, m_format.bytesPerFrame());
        const qint64 room = qMin<qint64>(m_sink->bytesFree(), m_pending.size()) / frame * frame;
        if (room > 0) {
            const qint64 written = m_device->write(m_pending.constData(), room);
            if (written > 0)
                m_pending.remove(0, int(written));
        }
        if (m_pending.isEmpty())
            m_flush.stop();
        else if (!m_flush.isActive())
            m_flush.start();
    }

    QAudioFormat m_format;
    std::unique_ptr<PcmConverter> m_converter;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_device = nullptr;
    QByteArray m_pending;
    QTimer m_flush;
};

} // namespace

std::unique_ptr<AudioOutput> createAudioOutput(int sampleRate)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        qCInfo(lcAgent) << "no audio output device: speaking silently";
        return std::make_unique<NullAudioOutput>();
    }
    auto output = std::make_unique<SinkAudioOutput>(device, sampleRate);
    if (!output->isAudible())
        return std::make_unique<NullAudioOutput>();
    return output;
}
