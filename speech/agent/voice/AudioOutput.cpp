// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/AudioOutput.h"

#include "speech/agent/base/AgentLog.h"
#include "speech/agent/voice/FeedPace.h"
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
// The device's own buffer: room for the most the pace may ask it to hold, and some.
constexpr int deviceBufferMs = FeedPace::maxAheadMs + 100;
constexpr int flushIntervalMs = 10;
// How long before its end by the clock a signal that runs out mid-waveform may get the fade that
// ends it, once the device holds all of it: enough for the flush timer to catch.
constexpr qint64 runOutLeadUs = 2 * qint64(flushIntervalMs) * 1000;
// The longest a closing output waits for the device to play the fade that ends what it was playing.
constexpr int closeWaitMs = 150;
// How long after its last write the device's own count of what it has played is believed.
constexpr qint64 deviceTrustUs = 1'000'000;
// A device that holds audio but has played none of it for this long waits for more before it
// starts (a sound server fills its buffer first): it is given silence to start on.
constexpr qint64 stalledUs = 40'000;
// A device that has had nothing to play for this long is closed, so that nothing wakes.
constexpr int idleCloseMs = 2000;

// Speech through Qt Multimedia's audio sink in push mode, fed from a thread of its own. Underruns
// between speeches are normal: the sink then plays silence until the next samples arrive, which
// fade in. How far ahead of the sound the device is kept follows FeedPace: short while the thread
// wakes on time, longer once it is seen to wake late. A stop drops what waits here; the device plays
// out what it holds and a short fade follows, unless it holds more than a stop may take: then it
// is cleared at once (Qt's sink can only drop all it holds, with no fade). A sink that fails goes on
// taking samples silently, so a speech still ends by the clock.
class SinkAudioOutput : public AudioOutput
{
public:
    SinkAudioOutput(const QAudioDevice &device, int sampleRate)
        : m_rate(sampleRate), m_maxPending(qint64(sampleRate) * pendingLimitMs / 1000), m_ramp(sampleRate),
          m_deviceInfo(device)
    {
        m_clock.start();
        m_thread.setObjectName(QStringLiteral("audio output"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context, [this] { open(); }, Qt::BlockingQueuedConnection);
    }

    ~SinkAudioOutput() override
    {
        // Closing mid-word must not end the sound in one step: fade out, and keep the device until
        // it has played the fade.
        cutPending(false);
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
            // A device that started late is still playing what came before, whatever the clock says.
            m_ramp.handOver(m_pending.data() + at, count, nowUs(), m_unheard.load() > 0);
            m_unheard.fetch_add(count);
        }
        postFlush();
        return count;
    }

    bool isAudible() const override { return m_working.load(); }

    qint64 unheard() const override { return m_working.load() ? qMax<qint64>(0, m_unheard.load()) : -1; }

    void stop() override
    {
        // What the device holds beyond what a stop may take is dropped with it.
        cutPending(m_aheadUs.load() > FeedPace::stopAheadUs);
        postFlush();
    }

private:
    qint64 nowUs() const { return m_clock.nsecsElapsed() / 1000; }

    // Any thread: drops the samples not yet handed to the device, leaving the fade that ends them,
    // or, when the device is to be cleared too, nothing.
    void cutPending(bool clearDevice)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        QVector<qint16> fade =
            m_ramp.cut(m_pending.constData() + m_pendingStart, m_pending.size() - m_pendingStart, nowUs());
        m_pending = clearDevice ? QVector<qint16>() : fade;
        m_pendingStart = 0;
        if (clearDevice)
            m_clearDevice.store(true);
        m_unheard.store(clearDevice ? 0 : m_deviceUnheard.load() + m_pending.size());
    }

    void postFlush()
    {
        if (!m_flushPosted.exchange(true))
            QMetaObject::invokeMethod(
                &m_context, [this] { flush(); }, Qt::QueuedConnection);
    }

    // The rest runs on the output's thread.

    void open()
    {
        QAudioFormat format;
        format.setSampleRate(m_rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!m_deviceInfo.isFormatSupported(format))
            format = m_deviceInfo.preferredFormat();
        m_format = format;
        m_sink = std::make_unique<QAudioSink>(m_deviceInfo, format);
        m_sink->setBufferSize(format.bytesForDuration(qint64(deviceBufferMs) * 1000));
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(flushIntervalMs);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer.get(), &QTimer::timeout, &m_context, [this] { flush(); });
        m_idle = std::make_unique<QTimer>();
        m_idle->setSingleShot(true);
        m_idle->setInterval(idleCloseMs);
        QObject::connect(m_idle.get(), &QTimer::timeout, &m_context, [this] { closeIdleDevice(); });
        startDevice();
        m_working.store(sinkWorks());
        if (m_working.load())
            qCInfo(lcAgent) << "audio output" << m_deviceInfo.description() << format;
        else
            qCWarning(lcAgent) << "audio output" << m_deviceInfo.description()
                               << "did not open:" << m_sink->error();
        // Until there is something to play, the device need not be open.
        m_idle->start();
    }

    // Opens the device's stream afresh: nothing held, nothing played.
    void startDevice()
    {
        m_device = m_sink->start();
        m_converter = std::make_unique<PcmConverter>(m_rate, m_format);
        m_converted.clear();
        m_written = 0;
        m_lastProcessed = 0;
        m_lastProgressUs = nowUs();
        m_lastWriteUs = 0;
        m_padBytes = 0;
        m_padEnd = 0;
    }

    bool sinkWorks() const
    {
        return m_device && m_sink->error() != QAudio::FatalError && m_sink->error() != QAudio::OpenError;
    }

    // Closes a device that has had nothing to play for a while: an open stream wakes its thread
    // many times a second.
    void closeIdleDevice()
    {
        if (!m_device || m_timer->isActive() || heldBytes() > 0)
            return;
        m_sink->stop();
        m_device = nullptr;
    }

    qint64 bytesPerSecond() const
    {
        // Counted here in 64 bits: QAudioFormat's own conversion takes no more than 2 GB of audio.
        return qint64(qMax(1, m_format.bytesPerFrame())) * qMax(1, m_format.sampleRate());
    }

    // Bytes the device has played since it was opened, as far as it tells.
    qint64 processedBytes() const
    {
        const int frame = qMax(1, m_format.bytesPerFrame());
        return qMin(m_written, m_sink->processedUSecs() * bytesPerSecond() / 1'000'000 / frame * frame);
    }

    // Bytes given to the device and not yet played, with those converted and not yet given.
    qint64 heldBytes() const
    {
        if (!m_device)
            return m_converted.size();
        return m_written - processedBytes() + m_converted.size();
    }

    void flush()
    {
        m_flushPosted.store(false);
        if (!m_sink)
            return;
        const qint64 now = nowUs();
        if (m_clearDevice.exchange(false) && m_device) {
            // Qt's sink drops everything its stream holds when it stops.
            m_sink->reset();
            startDevice();
        }
        const bool hadWork = m_device && (heldBytes() > 0 || m_timer->isActive());
        if (!m_device) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pending.size() == m_pendingStart)
                return;
        }
        if (!m_device)
            startDevice();
        if (!sinkWorks()) {
            m_working.store(false);
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.clear();
            m_pendingStart = 0;
            m_timer->stop();
            return;
        }
        const int frame = qMax(1, m_format.bytesPerFrame());
        const qint64 processed = processedBytes();
        if (processed > m_lastProcessed) {
            m_lastProcessed = processed;
            m_lastProgressUs = now;
        }
        const qint64 held = heldBytes();
        if (hadWork)
            m_pace.woke(now);
        // At another rate the converter owes some frames for samples it was given; they count as
        // the device's, so that the device holds no more ahead of a cut than without conversion.
        const auto owed = qint64(std::ceil(m_converter->owedFrames())) * frame;
        const qint64 wanted = m_pace.aheadUs(now) * bytesPerSecond() / 1'000'000 - held - owed;
        const qint64 room = qMin<qint64>(m_sink->bytesFree(), wanted) / frame * frame;
        bool ended = false;
        const QVector<qint16> taken =
            take(qMax<qint64>(0, room) / frame * m_rate / qMax(1, m_format.sampleRate()), ended);
        if (!taken.isEmpty())
            m_converted += m_converter->convert(taken.constData(), taken.size());
        // Once the signal has ended by the clock, what the converter still owes for its end goes
        // out after it; what comes next starts from silence.
        if (ended && m_converter->isHolding())
            m_converted += m_converter->finish();
        writeToDevice(qMin<qint64>(qMax<qint64>(0, room), m_converted.size()) / frame * frame);
        // A device waiting to fill its buffer before it starts would hold the end of a speech for
        // good: silence after it lets it start.
        if (ended && m_converted.isEmpty() && m_written > m_lastProcessed &&
            now - m_lastProgressUs > stalledUs) {
            const qint64 silence = m_sink->bytesFree() / frame * frame;
            if (silence > 0) {
                const char zero = m_format.sampleFormat() == QAudioFormat::UInt8 ? '\x80' : '\0';
                m_converted = QByteArray(qsizetype(silence), zero);
                writeToDevice(silence);
                m_padBytes = silence - m_converted.size();
                m_padEnd = m_written;
                m_converted.clear();
                m_lastProgressUs = now;
            }
        }
        updateCounts();
        // Until the device has played everything, the timer also watches for the signal running out.
        bool waiting = !m_converted.isEmpty() || m_converter->isHolding() || devicePlaying();
        if (!waiting) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            waiting = m_pending.size() > m_pendingStart || m_ramp.isPlaying(now);
        }
        if (!waiting) {
            m_timer->stop();
            m_pace.rested();
            m_idle->start();
        } else {
            m_idle->stop();
            if (!m_timer->isActive())
                m_timer->start();
        }
    }

    void writeToDevice(qint64 bytes)
    {
        if (bytes <= 0 || !m_device)
            return;
        const qint64 written = m_device->write(m_converted.constData(), bytes);
        if (written > 0) {
            m_converted.remove(0, qsizetype(written));
            m_written += written;
            m_lastWriteUs = nowUs();
        }
    }

    // Tells the other threads how much is still to be heard and how far ahead the device is. The
    // silence given to a device to start on is not waited for.
    void updateCounts()
    {
        const qint64 held = heldBytes();
        const qint64 pad = m_device ? qBound<qint64>(0, m_padEnd - processedBytes(), m_padBytes) : 0;
        const qint64 heldSamples =
            (held - pad) * m_rate / bytesPerSecond() + qint64(std::ceil(m_converter->owedFrames()));
        m_aheadUs.store(held * 1'000'000 / bytesPerSecond());
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_deviceUnheard.store(heldSamples);
        m_unheard.store(heldSamples + m_pending.size() - m_pendingStart);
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
        return m_device && nowUs() < m_lastWriteUs + deviceTrustUs && processedBytes() < m_written;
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
        if (m_sink && m_device && sinkWorks()) {
            QElapsedTimer waited;
            waited.start();
            flush();
            while (!drained() && waited.elapsed() < closeWaitMs) {
                QThread::msleep(2);
                flush();
            }
        }
        m_timer.reset();
        m_idle.reset();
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
    std::atomic<bool> m_clearDevice{false};
    std::atomic<qint64> m_unheard{0};       // samples taken and not yet heard
    std::atomic<qint64> m_deviceUnheard{0}; // of those, the ones past this side
    std::atomic<qint64> m_aheadUs{0};       // how far the device is ahead of the sound

    mutable std::mutex m_mutex; // guards the ramp and the samples waiting
    SignalRamp m_ramp;
    QVector<qint16> m_pending; // shaped samples from m_pendingStart on, not yet with the device
    qsizetype m_pendingStart = 0;

    // The output's thread only.
    const QAudioDevice m_deviceInfo;
    QAudioFormat m_format;
    FeedPace m_pace;
    std::unique_ptr<PcmConverter> m_converter;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_device = nullptr; // the open stream, or nullptr while the device is closed
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<QTimer> m_idle;
    QByteArray m_converted; // converted, but not yet taken by the device
    qint64 m_written = 0;   // bytes the device has taken since it was opened
    qint64 m_lastProcessed = 0;
    qint64 m_lastProgressUs = 0;
    qint64 m_padBytes = 0; // silence given to start the device on, ending at m_padEnd
    qint64 m_padEnd = 0;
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
