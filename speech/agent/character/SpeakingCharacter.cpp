// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/character/SpeakingCharacter.h"

#include "common/LexoraError.h"
#include "speech/agent/base/AgentClock.h"
#include "speech/agent/base/AgentLog.h"
#include "speech/agent/voice/AudioOutput.h"
#include "speech/agent/voice/SpeechPlayer.h"
#include "speech/agent/voice/SpeechText.h"

#include <QCoreApplication>
#include <utility>

// One request to a character, waiting in its queue or running.
class CharacterRequest : public AgentRequest
{
public:
    enum class Kind { Show, Hide, Play, Speak };

    explicit CharacterRequest(Kind k) : kind(k) {}

    Kind kind;
    bool fast = false;
    short hideCause = HiddenByProgram;
    const CharacterAnimation *animation = nullptr;
    QString text;
    // For a Speak: what the balloon shows instead of the spoken text; empty: the spoken text.
    QString shown;
    // Set when the request started: true when it has nothing to wait for.
    bool instant = false;
    // Set for a Show, Hide or Play that waits for its animation: to end, or to start when it loops.
    bool waitsForAnimation = false;
    bool loops = false;
    // Set for a Hide that found the character on screen.
    bool hides = false;
    // For a Hide: the speeches it silenced, which complete once it has ended.
    std::vector<std::shared_ptr<CharacterRequest>> silenced;
};

namespace {
// Ticks while speaking: the mouth and the balloon follow the audio at this pace.
constexpr qint64 speakingTickUs = 15'000;
// Ticks while a frame sound is handed to the output.
constexpr qint64 soundTickUs = 20'000;
constexpr qint64 minTickUs = 1'000;
constexpr qint64 maxTickUs = 100'000;
// The balloon stays this long after a speech, so that it does not blink between pieces.
constexpr int balloonLingerMs = 1500;
// A mouth opens only above this loudness.
constexpr float quietLevel = 0.04f;
// A frame that came on show longer ago than this (the clock jumped) plays no sound.
constexpr qint64 lateSoundUs = 250'000;

bool isHide(const QString &animation)
{
    return animation.compare(QLatin1String("Hide"), Qt::CaseInsensitive) == 0;
}

bool endsByExitBranches(const CharacterAnimation *animation)
{
    return animation && std::any_of(animation->frames.cbegin(), animation->frames.cend(),
                                    [](const CharacterFrame &f) { return f.exitFrame >= 0; });
}
} // namespace

SpeakingCharacter::SpeakingCharacter(const QString &id, CharacterDefinition definition,
                                     std::shared_ptr<SpeechEngine> engine,
                                     std::unique_ptr<AudioOutput> output,
                                     std::shared_ptr<const AgentClock> clock, QObject *parent)
    : AgentCharacter(parent), m_id(id), m_definition(std::move(definition)), m_engine(std::move(engine)),
      m_output(std::move(output)), m_clock(std::move(clock)), m_random(QRandomGenerator::global()->generate())
{
    m_idle = m_definition.animation(m_definition.idleAnimation);
    Q_ASSERT(m_idle); // the readers refuse files without one
    m_speaking = m_definition.animation(m_definition.speakingAnimation);
    if (m_speaking == m_idle)
        m_speaking = nullptr;
    const qint64 now = m_clock->nowUs();
    startAnimation(m_idle, now);
    m_run.advance(now);
    updateLook();
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &SpeakingCharacter::catchUp);
    m_balloonLinger.setSingleShot(true);
    m_balloonLinger.setInterval(balloonLingerMs);
    connect(&m_balloonLinger, &QTimer::timeout, this, [this] { setBalloonVisible(false); });
}

AgentRequestPtr SpeakingCharacter::Show(bool fast)
{
    auto request = std::make_shared<CharacterRequest>(CharacterRequest::Kind::Show);
    request->fast = fast;
    return enqueue(request);
}

AgentRequestPtr SpeakingCharacter::Hide()
{
    auto request = std::make_shared<CharacterRequest>(CharacterRequest::Kind::Hide);
    request->animation = m_definition.animation(QStringLiteral("Hide"));
    silenceFor(*request);
    return enqueue(request);
}

AgentRequestPtr SpeakingCharacter::Play(const QString &animation)
{
    // Hiding must work with every character, whether it has an animation for it or not.
    if (isHide(animation))
        return Hide();
    const CharacterAnimation *found = m_definition.animation(animation);
    if (!found)
        throw LexoraError(
            QCoreApplication::translate("SpeakingCharacter", "The character %1 has no animation \"%2\"")
                .arg(m_definition.name, animation));
    auto request = std::make_shared<CharacterRequest>(CharacterRequest::Kind::Play);
    request->animation = found;
    return enqueue(request);
}

AgentRequestPtr SpeakingCharacter::Speak(const QString &text, const QString &url)
{
    if (!url.isEmpty())
        throw LexoraError(
            QCoreApplication::translate("SpeakingCharacter", "The character cannot play the sound file %1")
                .arg(url));
    m_engine->ensureReady();
    auto request = std::make_shared<CharacterRequest>(CharacterRequest::Kind::Speak);
    request->text = text;
    return enqueue(request);
}

AgentRequestPtr SpeakingCharacter::speakShowing(const QString &text, const QString &shown)
{
    m_engine->ensureReady();
    auto request = std::make_shared<CharacterRequest>(CharacterRequest::Kind::Speak);
    request->text = text;
    request->shown = shown;
    return enqueue(request);
}

bool SpeakingCharacter::isAudible() const
{
    return m_output && m_output->isAudible();
}

void SpeakingCharacter::StopSpeaking()
{
    // The dropped speeches complete in the order they were asked for, as completions always come.
    for (const auto &request : dropSpeeches())
        postCompletion(request);
    postAdvance();
}

std::vector<std::shared_ptr<CharacterRequest>> SpeakingCharacter::dropSpeeches()
{
    std::vector<std::shared_ptr<CharacterRequest>> dropped;
    if (m_current && m_current->kind == CharacterRequest::Kind::Speak) {
        const qint64 now = m_clock->nowUs();
        // The player's end cancels the synthesis; the output still holds audio that would
        // otherwise go on being heard.
        m_player.reset();
        m_output->stop();
        m_lastSpeechEndUs = now;
        m_lastFinishUs = now;
        emit speechEnded(now);
        dropped.push_back(std::exchange(m_current, nullptr));
        m_balloonLinger.stop();
        setBalloonVisible(false);
    }
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if ((*it)->kind == CharacterRequest::Kind::Speak) {
            dropped.push_back(*it);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

void SpeakingCharacter::silenceFor(CharacterRequest &hide)
{
    // A character on its way out does not go on talking: it falls silent at once, as on a stop.
    // The speeches it drops complete only after it has hidden, so that whoever waits on them
    // hears of the hide first and does not ask a character still on screen for the next piece.
    hide.silenced = dropSpeeches();
    if (!hide.silenced.empty())
        postAdvance();
}

void SpeakingCharacter::postCompletion(const AgentRequestPtr &request)
{
    QMetaObject::invokeMethod(
        this, [this, request] { emit requestCompleted(request); }, Qt::QueuedConnection);
}

QString SpeakingCharacter::currentAnimation() const
{
    return m_run.animation() ? m_run.animation()->name : QString();
}

void SpeakingCharacter::click(short button, short shift, const QPoint &globalPos)
{
    const auto clampShort = [](int v) { return short(qBound(-32768, v, 32767)); };
    emit clicked(button, shift, clampShort(globalPos.x()), clampShort(globalPos.y()));
}

void SpeakingCharacter::hideByUser()
{
    auto request = std::make_shared<CharacterRequest>(CharacterRequest::Kind::Hide);
    request->animation = m_definition.animation(QStringLiteral("Hide"));
    request->hideCause = HiddenByUser;
    silenceFor(*request);
    enqueue(request);
}

AgentRequestPtr SpeakingCharacter::enqueue(std::shared_ptr<CharacterRequest> request)
{
    m_queue.push_back(request);
    postAdvance();
    return request;
}

void SpeakingCharacter::postAdvance()
{
    // Never run requests inside the call that made them: their completion must reach the caller
    // only after it has stored the request.
    if (m_advancePosted)
        return;
    m_advancePosted = true;
    QMetaObject::invokeMethod(this, &SpeakingCharacter::catchUp, Qt::QueuedConnection);
}

void SpeakingCharacter::catchUp()
{
    m_advancePosted = false;
    const qint64 now = m_clock->nowUs();
    advanceAnimation(now);
    for (;;) {
        if (!m_current) {
            if (m_queue.empty())
                break;
            m_current = m_queue.front();
            m_queue.pop_front();
            begin(*m_current, now);
            advanceAnimation(now);
        }
        if (!isFinished(*m_current, now))
            break;
        finish(now);
        advanceAnimation(now);
    }
    restIfIdle(now);
    pumpSound();
    updateLook();
    scheduleTick(now);
}

void SpeakingCharacter::begin(CharacterRequest &request, qint64 now)
{
    switch (request.kind) {
    case CharacterRequest::Kind::Show: {
        if (m_visible) {
            request.instant = true;
            break;
        }
        m_visible = true;
        const CharacterAnimation *show = m_definition.animation(QStringLiteral("Show"));
        if (request.fast || !show) {
            startAnimation(m_idle, now);
            request.instant = true;
        } else {
            startAnimation(show, now);
            request.animation = show;
            request.waitsForAnimation = true;
        }
        advanceAnimation(now);
        updateLook();
        emit visibilityChanged(true);
        break;
    }
    case CharacterRequest::Kind::Hide:
        if (!m_visible) {
            request.instant = true;
            break;
        }
        request.hides = true;
        if (request.fast || !request.animation) {
            request.instant = true;
        } else {
            playNext(request.animation, now);
            request.waitsForAnimation = true;
        }
        break;
    case CharacterRequest::Kind::Play:
        request.loops = request.animation->loops();
        // A hidden character has nothing to show, and a looping animation that is already the pose
        // goes on undisturbed.
        if (!m_visible || (request.loops && m_run.animation() == request.animation && !m_run.hasEnded() &&
                           !m_run.isExiting() && m_next.empty())) {
            request.instant = true;
        } else {
            playNext(request.animation, now);
            request.waitsForAnimation = true;
        }
        break;
    case CharacterRequest::Kind::Speak: {
        const SpeechText parsed = SpeechText::parse(request.text);
        SpeechVoice voice = m_definition.voice;
        if (parsed.wordsPerMinute > 0)
            voice.wordsPerMinute = parsed.wordsPerMinute;
        // At rest on a frame without a mouth, the character takes up its speaking animation.
        const CharacterFrame *onShow = frameOnShow();
        if (m_visible && m_speaking && m_run.animation() == m_idle && m_next.empty() &&
            !(onShow && onShow->hasMouth))
            playNext(m_speaking, now);
        // The engine's thread wakes the character: it may only post, never touch the character.
        m_player = std::make_unique<SpeechPlayer>(*m_engine, *m_output, [this] {
            QMetaObject::invokeMethod(this, &SpeakingCharacter::catchUp, Qt::QueuedConnection);
        });
        m_speechStartedSent = false;
        m_player->start(parsed.spoken, voice, m_lastSpeechEndUs);
        m_balloonText = request.shown.isEmpty() ? parsed.spoken : request.shown;
        m_balloonFollowsWords = m_balloonText.size() == parsed.spoken.size();
        m_wordStart = -1;
        m_wordLength = 0;
        m_balloonLinger.stop();
        setBalloonVisible(m_visible);
        emit balloonChanged();
        break;
    }
    }
}

bool SpeakingCharacter::isFinished(CharacterRequest &request, qint64 now)
{
    if (request.instant)
        return true;
    if (request.kind == CharacterRequest::Kind::Speak) {
        const bool done = m_player->update(now);
        if (m_player->hasStarted() && !m_speechStartedSent) {
            m_speechStartedSent = true;
            emit speechStarted(m_player->startUs());
        }
        return done;
    }
    if (request.waitsForAnimation)
        return m_next.empty() && m_run.animation() == request.animation &&
               (m_run.hasEnded() || (request.loops && !m_run.isExiting()));
    return true;
}

void SpeakingCharacter::finish(qint64 now)
{
    const std::shared_ptr<CharacterRequest> request = std::move(m_current);
    m_current.reset();
    m_lastFinishUs = now;
    if (request->kind == CharacterRequest::Kind::Speak) {
        m_lastSpeechEndUs = m_player->endUs();
        emit speechEnded(m_lastSpeechEndUs);
        m_player.reset();
        if (m_balloonVisible)
            m_balloonLinger.start();
    } else if (request->hides) {
        m_visible = false;
        m_balloonLinger.stop();
        setBalloonVisible(false);
        m_next.clear();
        startAnimation(m_idle, now);
        emit visibilityChanged(false);
        const short cause = request->hideCause;
        QMetaObject::invokeMethod(
            this, [this, cause] { emit hidden(cause); }, Qt::QueuedConnection);
    }
    if (request->kind == CharacterRequest::Kind::Hide) {
        for (const auto &silenced : std::exchange(request->silenced, {}))
            postCompletion(silenced);
    } else if (request->waitsForAnimation && m_run.hasEnded() && request->animation != m_idle &&
               !hasReturn(request->animation)) {
        // A finished animation hands over to the idle pose from the moment it ended; one with a
        // return animation keeps its last frame on show until the return is due.
        startAnimation(m_idle, m_run.endedAtUs());
    }
    postCompletion(request);
}

void SpeakingCharacter::startAnimation(const CharacterAnimation *animation, qint64 now)
{
    m_next.clear();
    m_run = AnimationRun(animation ? animation : m_idle, now, m_random.generate());
}

bool SpeakingCharacter::hasReturn(const CharacterAnimation *animation) const
{
    if (!animation || animation->returnAnimation.isEmpty())
        return false;
    const CharacterAnimation *back = m_definition.animation(animation->returnAnimation);
    return back && back != animation;
}

void SpeakingCharacter::playNext(const CharacterAnimation *animation, qint64 now)
{
    // The animation on show ends first: by its exit branches if it was made to, then by its return
    // animation, unless that is what comes next anyway. Whatever was in line before is dropped.
    const CharacterAnimation *current = m_run.animation();
    m_next.clear();
    if (!m_run.hasEnded() && !m_run.isExiting() && current != animation && endsByExitBranches(current))
        m_run.exitAt(now);
    std::deque<const CharacterAnimation *> next;
    if (hasReturn(current)) {
        const CharacterAnimation *back = m_definition.animation(current->returnAnimation);
        if (back != animation)
            next.push_back(back);
    }
    next.push_back(animation ? animation : m_idle);
    // Without an exit to wait for, the animation on show is cut.
    if (!m_run.isExiting() || m_run.hasEnded()) {
        startAnimation(next.front(), now);
        next.pop_front();
    }
    m_next = std::move(next);
}

void SpeakingCharacter::advanceAnimation(qint64 now)
{
    // Each animation in line starts when the one before it ends, which may be some time ago.
    for (;;) {
        const QList<AnimationRun::Entered> entered = m_run.advance(now);
        if (m_visible) {
            for (auto it = entered.crbegin(); it != entered.crend(); ++it) {
                if (now - it->atUs > lateSoundUs)
                    break;
                const int sound = m_run.animation()->frames.at(it->frame).sound;
                if (sound >= 0) {
                    playSound(sound);
                    break;
                }
            }
        }
        if (!m_run.hasEnded() || m_next.empty())
            return;
        const CharacterAnimation *next = m_next.front();
        m_next.pop_front();
        auto rest = std::move(m_next);
        startAnimation(next, m_run.endedAtUs());
        m_next = std::move(rest);
    }
}

void SpeakingCharacter::restIfIdle(qint64 now)
{
    // A character holding the last frame of an animation goes back to rest when nothing else has
    // come for a while, as it would before the next animation.
    if (!m_visible || m_current || !m_queue.empty() || !m_next.empty() || !m_run.hasEnded() ||
        m_run.animation() == m_idle)
        return;
    if (now - qMax(m_run.endedAtUs(), m_lastFinishUs) < restDelayUs)
        return;
    playNext(m_idle, now);
    advanceAnimation(now);
}

const CharacterFrame *SpeakingCharacter::frameOnShow() const
{
    const CharacterAnimation *animation = m_run.animation();
    const int index = m_run.frame();
    // Before the first frame of an animation has shown, the last one stays.
    return animation && index >= 0 ? &animation->frames.at(index) : m_frame;
}

void SpeakingCharacter::updateLook()
{
    const CharacterFrame *frame = frameOnShow();
    int mouth = -1;
    if (m_player && frame && frame->hasMouth && m_definition.mouthShapes > 0) {
        const float level = m_player->mouthLevel();
        if (level >= quietLevel) {
            const int n = m_definition.mouthShapes;
            mouth = qBound(0, int(level * 2.5f * float(n)), n - 1);
        }
    }
    const QPoint mouthPosition = mouth >= 0 ? frame->mouth : QPoint();
    if (frame != m_frame || mouth != m_mouth || mouthPosition != m_mouthPosition) {
        const bool changed = !frame || !m_frame || frame->image != m_frame->image || mouth != m_mouth ||
                             mouthPosition != m_mouthPosition;
        m_frame = frame;
        m_mouth = mouth;
        m_mouthPosition = mouthPosition;
        if (changed)
            emit lookChanged();
    }
    if (m_player && m_balloonFollowsWords) {
        const SpeechWord *word = m_player->currentWord();
        const int start = word ? word->position : -1;
        const int length = word ? word->length : 0;
        if (start != m_wordStart || length != m_wordLength) {
            m_wordStart = start;
            m_wordLength = length;
            emit balloonChanged();
        }
    }
}

void SpeakingCharacter::scheduleTick(qint64 now)
{
    qint64 delay = -1;
    const auto wakeAt = [&delay, now](qint64 atUs) {
        const qint64 d = atUs - now;
        delay = delay < 0 ? d : qMin(delay, d);
    };
    if (m_visible) {
        // Wake for the next frame of the animation on show, or to return to rest.
        const qint64 next = m_run.nextChangeUs();
        if (next >= 0)
            wakeAt(next);
        else if (!m_current && m_queue.empty() && m_run.animation() != m_idle)
            wakeAt(qMax(m_run.endedAtUs(), m_lastFinishUs) + restDelayUs);
    }
    if (m_current && m_current->kind == CharacterRequest::Kind::Speak) {
        wakeAt(now + speakingTickUs);
        // Wake right at the end of the audio, so that the next piece follows without a gap.
        if (m_player->isSynthesised())
            wakeAt(m_player->endUs());
    } else if (m_current || !m_queue.empty()) {
        wakeAt(now + maxTickUs);
    }
    if (!m_soundPending.isEmpty())
        wakeAt(now + soundTickUs);
    if (delay < 0) {
        m_tick.stop();
        return;
    }
    delay = qBound(minTickUs, delay, maxTickUs);
    m_tick.start(int((delay + 999) / 1000));
}

void SpeakingCharacter::setBalloonVisible(bool on)
{
    if (on == m_balloonVisible)
        return;
    m_balloonVisible = on;
    emit balloonChanged();
}
