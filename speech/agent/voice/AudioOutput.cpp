// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/AudioOutput.h"

#include "speech/agent/base/AgentLog.h"
#include "speech/agent/voice/PcmConverter.h"
#include "speech/agent/voice/SignalRamp.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// Audio taken but not yet handed to the device; more is refused until it drains.
constexpr int pendingLimitMs = 300;
// The device's own buffer. The output's own thread keeps it topped up, so it need not ride over a
// busy GUI thread; it is short because a cut lets the device play out what it holds before the
// fade to silence, and that must stay well within 100 ms.
constexpr int deviceBufferMs = 80;
constexpr int flushIntervalMs = 10;
// How long before its end by the clock a signal that runs out mid-waveform may get the fade that
// ends it, once the device holds all of it: enough for the flush timer to catch.
constexpr qint64 runOutLeadUs = 2 * qint64(flushIntervalMs) * 1000;
// The longest a closing output waits for the device to play the fade that ends what it was playing.
constexpr int closeWaitMs = 150;
// How long after its last write the device's own count of what it has played is believed.
constexpr qint64 deviceTrustUs = 1'000'000;

// Speech through Qt Multimedia's audio sink in push mode, fed from a thread of its own. Underruns
// between speeches are normal: the sink then plays silence until the next samples arrive, which
// fade in. Stopping or closing never throws away what the device holds (that would end the sound
// mid-waveform); the device plays it out and a short fade follows. A sink that fails goes on taking
// samples silently, so a speech still ends by the clock.
class SinkAudioOutput : public AudioOutput
{
public:
    SinkAudioOutput(const QAudioDevice &device, int sampleRate)
        : m_rate(sampleRate), m_maxPending(qint64(sampleRate) * pendingLimitMs / 1000), m_ramp(sampleRate)
    {
        m_clock.start();
        m_thread.setObjectName(QStringLiteral("audio output"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context, [this, device] { open(device); }, Qt::BlockingQueuedConnection);
    }

    ~SinkAudioOutput() override
    {
        // Closing mid-word must not end the sound in one step: fade out, and keep the device until
        // it has played the fade.
        cutPending();
        QMetaObject::invokeMethod(
            &m_context, [this] { close(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    qint64 write(const qint16 *samples, qint64 count) override
    {
        if (!m_working.load())
            return count;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pending.size() - m_pendingStart > m_maxPending)
                return 0;
            const qsizetype at = m_pending.size();
            m_pending.resize(at + qsizetype(count));
            std::copy(samples, samples + count, m_pending.begin() + at);
            m_ramp.handOver(m_pending.data() + at, count, nowUs());
        }
        postFlush();
        return count;
    }

    bool isAudible() const override { return m_working.load(); }

    void stop() override
    {
        cutPending();
        postFlush();
    }

private:
    qint64 nowUs() const { return m_clock.nsecsElapsed() / 1000; }

    // Any thread: drops the samples not yet handed to the device, leaving the fade that ends them.
    void cutPending()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_pending =
            m_ramp.cut(m_pending.constData() + m_pendingStart, m_pending.size() - m_pendingStart, nowUs());
        m_pendingStart = 0;
    }

    void postFlush()
    {
        if (!m_flushPosted.exchange(true))
            QMetaObject::invokeMethod(
                &m_context, [this] { flush(); }, Qt::QueuedConnection);
    }

    // The rest runs on the output's thread.

    void open(const QAudioDevice &device)
    {
        QAudioFormat format;
        format.setSampleRate(m_rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        m_format = format;
        m_converter = std::make_unique<PcmConverter>(m_rate, format);
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->setBufferSize(format.bytesForDuration(qint64(deviceBufferMs) * 1000));
        m_device = m_sink->start();
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(flushIntervalMs);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer.get(), &QTimer::timeout, &m_context, [this] { flush(); });
        m_working.store(sinkWorks());
        if (m_working.load())
            qCInfo(lcAgent) << "audio output" << device.description() << format;
        else
            qCWarning(lcAgent) << "audio output" << device.description()
                               << "did not open:" << m_sink->error();
    }

    bool sinkWorks() const
    {
        return m_device && m_sink->error() != QAudio::FatalError && m_sink->error() != QAudio::OpenError;
    }

    void flush()
    {
        m_flushPosted.store(false);
        if (!m_sink)
            return;
        if (!sinkWorks()) {
            m_working.store(false);
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.clear();
            m_pendingStart = 0;
            m_timer->stop();
            return;
        }
        const int frame = qMax(1, m_format.bytesPerFrame());
        const qint64 room = m_sink->bytesFree() / frame * frame;
        // At another rate the converter owes some frames for samples it was given; they count as
        // the device's, so that the device holds no more ahead of a cut than without conversion.
        const auto owed = qint64(std::ceil(m_converter->owedFrames())) * frame;
        const qint64 frames = qMax<qint64>(0, room - m_converted.size() - owed) / frame;
        bool ended = false;
        const QVector<qint16> taken = take(frames * m_rate / qMax(1, m_format.sampleRate()), ended);
        if (!taken.isEmpty())
            m_converted += m_converter->convert(taken.constData(), taken.size());
        // Once the signal has ended by the clock, what the converter still owes for its end goes
        // out after it; what comes next starts from silence.
        if (ended && m_converter->isHolding())
            m_converted += m_converter->finish();
        const qint64 bytes = qMin<qint64>(room, m_converted.size()) / frame * frame;
        if (bytes > 0) {
            const qint64 written = m_device->write(m_converted.constData(), bytes);
            if (written > 0) {
                m_converted.remove(0, qsizetype(written));
                m_written += written;
                m_lastWriteUs = nowUs();
            }
        }
        // Until the device has played everything, the timer also watches for the signal running out.
        bool waiting = !m_converted.isEmpty() || m_converter->isHolding() || devicePlaying();
        if (!waiting) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            waiting = m_pending.size() > m_pendingStart || m_ramp.isPlaying(nowUs());
        }
        if (!waiting)
            m_timer->stop();
        else if (!m_timer->isActive())
            m_timer->start();
    }

    // Takes up to count samples for the device: no more than it can have now, so that the rest stays
    // where a cut can still fade it. A signal running out first gets the fade that ends it. ended
    // tells whether nothing is left and everything handed over has been played by the clock.
    QVector<qint16> take(qint64 count, bool &ended)
    {
        const bool playing = devicePlaying();
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pending.size() == m_pendingStart && playing) {
            m_pending = m_ramp.runOut(nowUs(), runOutLeadUs);
            m_pendingStart = 0;
        }
        const qint64 n = qBound<qint64>(0, count, m_pending.size() - m_pendingStart);
        QVector<qint16> taken = m_pending.mid(m_pendingStart, qsizetype(n));
        m_pendingStart += qsizetype(n);
        if (m_pendingStart > m_pending.size() / 2) {
            m_pending.remove(0, m_pendingStart);
            m_pendingStart = 0;
        }
        ended = m_pending.size() == m_pendingStart && !m_ramp.isPlaying(nowUs());
        return taken;
    }

    // True while the device has not played everything it was given. Should its count lag for good,
    // the timer still stops in time.
    bool devicePlaying() const
    {
        // Counted here in 64 bits: QAudioFormat's own conversion takes no more than 2 GB of audio.
        const qint64 bytesPerSecond =
            qint64(qMax(1, m_format.bytesPerFrame())) * qMax(1, m_format.sampleRate());
        return nowUs() < m_lastWriteUs + deviceTrustUs &&
               m_sink->processedUSecs() < m_written * 1'000'000 / bytesPerSecond;
    }

    // True once the device has played everything it was given and the clock agrees; the device's
    // own count can run ahead of the sound just after a start.
    bool drained() const
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pending.size() > m_pendingStart || m_ramp.isPlaying(nowUs()))
                return false;
        }
        return m_converted.isEmpty() && !m_converter->isHolding() && !devicePlaying();
    }

    void close()
    {
        if (m_sink && sinkWorks()) {
            QElapsedTimer waited;
            waited.start();
            flush();
            while (!drained() && waited.elapsed() < closeWaitMs) {
                QThread::msleep(2);
                flush();
            }
        }
        m_timer.reset();
        m_sink.reset();
        m_device = nullptr;
    }

    const int m_rate;
    const qint64 m_maxPending;
    QElapsedTimer m_clock;
    QThread m_thread;
    QObject m_context; // lives on m_thread: what runs there is invoked on it
    std::atomic<bool> m_working{false};
    std::atomic<bool> m_flushPosted{false};

    mutable std::mutex m_mutex; // guards the ramp and the samples waiting
    SignalRamp m_ramp;
    QVector<qint16> m_pending; // shaped samples from m_pendingStart on, not yet with the device
    qsizetype m_pendingStart = 0;

    // The output's thread only.
    QAudioFormat m_format;
    std::unique_ptr<PcmConverter> m_converter;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_device = nullptr;
    std::unique_ptr<QTimer> m_timer;
    QByteArray m_converted; // converted, but not yet taken by the device
    qint64 m_written = 0;   // bytes the device has taken
    qint64 m_lastWriteUs = 0;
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
