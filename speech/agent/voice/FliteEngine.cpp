// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/voice/FliteEngine.h"

#include "common/LexoraError.h"
#include "speech/agent/base/AgentLog.h"
#include "speech/agent/voice/Resampler.h"

#include <QCoreApplication>

#include <cmath>
#include <dlfcn.h>

extern "C" {
#include <flite/cst_cg.h>
#include <flite/flite.h>
}

namespace {

// ownRate: the voice's pace at its own duration stretch, in words per minute as the eSpeak NG
// engine counts them (measured on a paragraph of plain prose against eSpeak NG's "en-us"), so that
// a speed tag gives both engines about the same pace.
// Each voice is a library of several megabytes of data full of pointers, which the loader would
// relocate, page by page, in every start that loads the engines; it is loaded when the engine first
// starts instead, from the library of Debian's libflite1 named library, which holds
// register_cmu_us_<name> and unregister_cmu_us_<name>.
struct BuiltInVoice {
    const char *name;
    const char *title;
    const char *library;
    int ownRate;
};
const BuiltInVoice builtIn[] = {
    {"slt", QT_TRANSLATE_NOOP("FliteEngine", "US English, female"), "libflite_cmu_us_slt.so.1", 170},
    {"rms", QT_TRANSLATE_NOOP("FliteEngine", "US English, male"), "libflite_cmu_us_rms.so.1", 152},
    {"awb", QT_TRANSLATE_NOOP("FliteEngine", "Scottish English, male"), "libflite_cmu_us_awb.so.1", 173},
    {"kal16", QT_TRANSLATE_NOOP("FliteEngine", "US English, male, older style"), "libflite_cmu_us_kal16.so.1",
     146},
};

using RegisterVoice = cst_voice *(*)(const char *voxdir);
using UnregisterVoice = void (*)(cst_voice *voice);

// The voice's function named what (register or unregister) from its library, loaded on first use
// and kept for the process; null, with a warning, when either is missing.
template <typename Function> Function voiceFunction(const BuiltInVoice &v, const char *what)
{
    void *library = ::dlopen(v.library, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qCWarning(lcAgent) << "Flite voice" << v.name << "cannot be loaded:" << ::dlerror();
        return nullptr;
    }
    const QByteArray symbol = QByteArray(what) + "_cmu_us_" + v.name;
    auto function = reinterpret_cast<Function>(::dlsym(library, symbol.constData()));
    if (!function)
        qCWarning(lcAgent) << "Flite voice" << v.name << "has no" << symbol;
    return function;
}

constexpr double referenceHz = 100.0;

const char durationStretchFeature[] = "duration_stretch";
const char f0MeanFeature[] = "int_f0_target_mean";
const char f0StddevFeature[] = "int_f0_target_stddev";

// What the streaming callback needs about the speech in progress; it runs on the worker thread
// inside flite_synth_text().
struct Synthesis {
    SpeechStream *stream = nullptr;
    const QString *text = nullptr;
    std::unique_ptr<Resampler> resampler;
    int voiceRate = 0;         // the voice's own samples per second
    qint64 voiceSamples = 0;   // at the voice's rate, given to the resampler so far
    qint64 utteranceStart = 0; // where the utterance begins in the output
    int cursor = 0;            // where the next token is looked for
    int utteranceEnd = 0;
    bool wordsFound = false;
    bool stopped = false;
};

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

// The utterance's tokens found in the text, each with the start of its first word in the audio. A
// token the library made up or changed beyond finding is left out.
QVector<SpeechWord> wordsOf(const cst_utterance *utterance, Synthesis &s)
{
    QVector<SpeechWord> words;
    const QString &text = *s.text;
    for (const cst_item *token = relation_head(utt_relation(utterance, "Token")); token;
         token = item_next(token)) {
        const QString name = QString::fromUtf8(item_feat_string(token, "name"));
        const qsizetype at = name.isEmpty() ? -1 : text.indexOf(name, s.cursor);
        if (at < 0 || at + name.size() > s.utteranceEnd)
            continue;
        s.cursor = int(at + name.size());
        // The library keeps punctuation it does not know (typographic quotes) in the token; the
        // word marked is what lies between.
        int first = int(at);
        int end = s.cursor;
        while (first < end && !isWordCharacter(text.at(first)))
            ++first;
        while (end > first && !isWordCharacter(text.at(end - 1)))
            --end;
        // The first word that is heard: one made of a character the library cannot say has no sounds.
        const cst_item *segment = nullptr;
        for (const cst_item *word = item_daughter(token); word && !segment; word = item_next(word))
            segment = flite_path_to_item(word, "R:SylStructure.daughter1.daughter1.R:Segment");
        if (end == first || !segment)
            continue;
        const cst_item *before = item_prev(segment);
        const double seconds = before ? double(item_feat_float(before, "end")) : 0.0;
        words.append(SpeechWord{s.utteranceStart + qint64(std::lround(seconds * FliteEngine::outputRate)),
                                first, end - first});
    }
    return words;
}

int streamed(const cst_wave *wave, int start, int size, int last, cst_audio_streaming_info *asi)
{
    Q_UNUSED(last)
    auto *s = static_cast<Synthesis *>(asi->userdata);
    if (!s)
        return CST_AUDIO_STREAM_CONT;
    SpeechChunk chunk;
    if (!s->wordsFound && asi->utt) {
        s->wordsFound = true;
        chunk.words = wordsOf(asi->utt, *s);
    }
    if (!s->resampler) {
        s->voiceRate = wave->sample_rate;
        s->resampler = std::make_unique<Resampler>(s->voiceRate, FliteEngine::outputRate);
    }
    s->resampler->process(wave->samples + start, size, chunk.samples);
    s->voiceSamples += qMax(0, size);
    // The resampler's first output waits for some of the voice's samples: nothing to hand over yet.
    if (chunk.samples.isEmpty() && chunk.words.isEmpty())
        return CST_AUDIO_STREAM_CONT;
    if (!s->stream->push(std::move(chunk))) {
        s->stopped = true;
        return CST_AUDIO_STREAM_STOP;
    }
    return CST_AUDIO_STREAM_CONT;
}

// A feature of a voice as it was set up, put back when a speech no longer changes it.
struct OwnFeature {
    bool present = false;
    float value = 0;

    OwnFeature() = default;
    OwnFeature(const cst_voice *voice, const char *name)
        : present(feat_present(voice->features, name) != 0),
          value(present ? get_param_float(voice->features, name, 0) : 0)
    {
    }

    void setOrRestore(cst_voice *voice, const char *name, bool changed, float wanted) const
    {
        if (changed)
            feat_set_float(voice->features, name, wanted);
        else if (present)
            feat_set_float(voice->features, name, value);
        else
            feat_remove(voice->features, name);
    }
};

} // namespace

struct FliteEngine::Voice {
    cst_voice *voice = nullptr;
    int ownRate = 0;
    OwnFeature stretch;
    OwnFeature f0Mean;
    OwnFeature f0Stddev;
    float ownF0Mean = 0; // 0 when the voice's pitch is not known
    float ownF0Stddev = 0;
    cst_audio_streaming_info *streaming = nullptr; // owned by the voice's features
};

std::shared_ptr<FliteEngine> FliteEngine::shared()
{
    static std::mutex mutex;
    static std::weak_ptr<FliteEngine> instance;
    std::unique_lock lock(mutex);
    std::shared_ptr<FliteEngine> engine = instance.lock();
    if (!engine) {
        engine.reset(new FliteEngine);
        instance = engine;
    }
    return engine;
}

FliteEngine::FliteEngine()
    : m_thread([this] { return start(); }, [this](const SpeechJobThread::Job &job) { speak(job); },
               [this] { stop(); })
{
}

FliteEngine::~FliteEngine() = default;

QVector<InstalledVoice> FliteEngine::voices()
{
    QVector<InstalledVoice> out;
    for (const BuiltInVoice &v : builtIn)
        out.append(
            InstalledVoice{QString::fromLatin1(v.name), QCoreApplication::translate("FliteEngine", v.title)});
    return out;
}

void FliteEngine::ensureReady()
{
    const QString error = m_thread.waitUntilStarted();
    if (!error.isEmpty())
        throw LexoraError(error);
}

void FliteEngine::synthesize(const QString &text, const SpeechVoice &voice,
                             const std::shared_ptr<SpeechStream> &stream)
{
    m_thread.add(SpeechJobThread::Job{text, voice, stream});
}

bool FliteEngine::hasVoice(const QString &name) const
{
    m_thread.waitUntilStarted();
    std::unique_lock lock(m_mutex);
    return m_ready.contains(name);
}

double FliteEngine::durationStretch(int ownRate, int wordsPerMinute)
{
    return double(ownRate) / qBound(minimumRate, wordsPerMinute, maximumRate);
}

double FliteEngine::pitchRatio(const SpeechVoice &voice)
{
    if (voice.pitchHz > 0)
        return voice.pitchHz / referenceHz;
    return std::exp2((qBound(0, voice.pitch, 100) - 50) / 50.0);
}

QVector<int> FliteEngine::utteranceBreaks(const QString &text)
{
    static const QString punctuation = QStringLiteral(".!?;:,");
    QVector<int> breaks;
    int start = 0;
    while (text.size() - start > longestUtterance) {
        const int limit = start + longestUtterance;
        int cut = -1;
        for (int i = limit; i > start && cut < 0; --i) {
            if (text.at(i).isSpace() && punctuation.contains(text.at(i - 1)))
                cut = i;
        }
        for (int i = limit; i > start && cut < 0; --i) {
            if (text.at(i).isSpace())
                cut = i;
        }
        if (cut < 0)
            cut = text.at(limit - 1).isHighSurrogate() ? limit + 1 : limit;
        breaks.append(cut);
        start = cut;
    }
    return breaks;
}

QString FliteEngine::start()
{
    flite_init();
    QStringList ready;
    for (const BuiltInVoice &v : builtIn) {
        const auto registerVoice = voiceFunction<RegisterVoice>(v, "register");
        cst_voice *voice = registerVoice ? registerVoice(nullptr) : nullptr;
        if (!voice) {
            qCWarning(lcAgent) << "Flite voice" << v.name << "could not be set up";
            continue;
        }
        auto entry = std::make_shared<Voice>();
        entry->voice = voice;
        entry->ownRate = v.ownRate;
        entry->stretch = OwnFeature(voice, durationStretchFeature);
        entry->f0Mean = OwnFeature(voice, f0MeanFeature);
        entry->f0Stddev = OwnFeature(voice, f0StddevFeature);
        if (entry->f0Mean.present) {
            entry->ownF0Mean = entry->f0Mean.value;
            entry->ownF0Stddev = entry->f0Stddev.value;
        } else if (feat_present(voice->features, "cg_db")) {
            // Voices made by clustergen keep their pitch in their model.
            const cst_cg_db *db = val_cg_db(feat_val(voice->features, "cg_db"));
            entry->ownF0Mean = db->f0_mean;
            entry->ownF0Stddev = db->f0_stddev;
        }
        entry->streaming = new_audio_streaming_info();
        entry->streaming->asc = streamed;
        feat_set(voice->features, "streaming_info", audio_streaming_info_val(entry->streaming));
        m_voicesByName.insert(QString::fromLatin1(v.name), entry);
        ready << QString::fromLatin1(v.name);
    }
    std::unique_lock lock(m_mutex);
    m_ready = ready;
    if (ready.isEmpty())
        return QCoreApplication::translate("FliteEngine", "No Flite voice could be set up");
    return QString();
}

void FliteEngine::stop()
{
    // The voices go with their features (the streaming set up above), so that an engine made later
    // sets them up afresh.
    for (const BuiltInVoice &v : builtIn) {
        const std::shared_ptr<Voice> voice = m_voicesByName.value(QString::fromLatin1(v.name));
        if (!voice)
            continue;
        if (const auto unregisterVoice = voiceFunction<UnregisterVoice>(v, "unregister"))
            unregisterVoice(voice->voice);
    }
    m_voicesByName.clear();
}

void FliteEngine::speak(const SpeechJobThread::Job &job)
{
    const std::shared_ptr<Voice> voice = m_voicesByName.value(job.voice.name);
    if (!voice) {
        job.stream->fail(
            QCoreApplication::translate("FliteEngine", "There is no Flite voice %1").arg(job.voice.name));
        return;
    }
    cst_voice *v = voice->voice;
    const double ownStretch = voice->stretch.present ? voice->stretch.value : 1.0;
    voice->stretch.setOrRestore(
        v, durationStretchFeature, true,
        float(ownStretch * durationStretch(voice->ownRate, job.voice.wordsPerMinute)));
    const double ratio = pitchRatio(job.voice);
    const bool pitched = voice->ownF0Mean > 0 && std::abs(ratio - 1.0) > 1e-3;
    voice->f0Mean.setOrRestore(v, f0MeanFeature, pitched, float(voice->ownF0Mean * ratio));
    voice->f0Stddev.setOrRestore(v, f0StddevFeature, pitched, float(voice->ownF0Stddev * ratio));

    QString text = job.text;
    // A NUL would end the library's text early. The library knows only ASCII punctuation: a
    // typographic quote inside a word's token would be said as noise and hide the comma before it.
    // Each mark is one unit, as is what takes its place, so positions stay those of the text given.
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0:
        case 0xA0:
            c = QLatin1Char(' ');
            break;
        case 0x2018:
        case 0x2019:
        case 0x201B:
            c = QLatin1Char('\'');
            break;
        case 0x201C:
        case 0x201D:
        case 0x201F:
            c = QLatin1Char('"');
            break;
        case 0x2013:
        case 0x2014:
        case 0x2015:
            c = QLatin1Char('-');
            break;
        default:
            break;
        }
    }
    Synthesis synthesis;
    synthesis.stream = job.stream.get();
    synthesis.text = &text;
    voice->streaming->userdata = &synthesis;
    QVector<int> ends = utteranceBreaks(text);
    ends.append(int(text.size()));
    int from = 0;
    for (const int end : std::as_const(ends)) {
        // The output lags the voice by what the resampler holds back, so an utterance's place in it
        // is worked out from the voice's own samples, on the output's time line.
        synthesis.utteranceStart =
            synthesis.voiceRate > 0
                ? qint64(std::llround(double(synthesis.voiceSamples) * outputRate / synthesis.voiceRate))
                : 0;
        synthesis.cursor = from;
        synthesis.utteranceEnd = end;
        synthesis.wordsFound = false;
        const QByteArray utf8 = QStringView(text).mid(from, end - from).toUtf8();
        from = end;
        if (utf8.trimmed().isEmpty())
            continue;
        cst_utterance *utterance = flite_synth_text(utf8.constData(), v);
        // A voice that does not stream gives its words once the whole utterance is made.
        if (utterance && !synthesis.wordsFound && !synthesis.stopped) {
            QVector<SpeechWord> words = wordsOf(utterance, synthesis);
            if (!words.isEmpty())
                synthesis.stopped = !job.stream->push(SpeechChunk{{}, std::move(words)});
        }
        delete_utterance(utterance);
        if (!utterance) {
            voice->streaming->userdata = nullptr;
            qCWarning(lcAgent) << "Flite failed to synthesise a text with voice" << job.voice.name;
            job.stream->fail(
                QCoreApplication::translate("FliteEngine", "The speech engine failed to speak the text"));
            return;
        }
        if (synthesis.stopped || job.stream->isCancelled())
            break;
    }
    voice->streaming->userdata = nullptr;
    // The end of the speech that the resampler still holds.
    if (synthesis.resampler && !synthesis.stopped && !job.stream->isCancelled()) {
        SpeechChunk tail;
        synthesis.resampler->flush(tail.samples);
        if (!tail.samples.isEmpty())
            job.stream->push(std::move(tail));
    }
    job.stream->finish();
}
