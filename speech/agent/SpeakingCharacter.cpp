// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/SpeakingCharacter.h"

#include "common/LexoraError.h"
#include "speech/agent/AgentClock.h"
#include "speech/agent/AudioOutput.h"
#include "speech/agent/SpeechPlayer.h"
#include "speech/agent/SpeechText.h"

#include <QCoreApplication>

// One request to a character, waiting in its queue or running.
class CharacterRequest : public AgentRequest
{
public:
    // Show and Hide change visibility, Play runs a named animation, and Speak speaks text through
    // a SpeechPlayer.
    enum class Kind { Show, Hide, Play, Speak };

    explicit CharacterRequest(Kind k) : kind(k) {}

    Kind kind;
    bool fast = false;
    // Hide requests made by the program keep this cause. hideByUser sets HiddenByUser, which the
    // hidden signal passes on.
    short hideCause = HiddenByProgram;
    // Points into the definition's animation hash. It is null for Show and Speak, and for a Hide
    // when the character has no "Hide" animation.
    const CharacterAnimation *animation = nullptr;
    QString text;
    // Set when the request started: true when it has nothing to wait for.
    bool instant = false;
    // Set for a Show, Hide or Play that waits for its animation to end.
    bool waitsForAnimation = false;
    // Set for a Hide that found the character on screen.
    bool hides = false;
};

namespace {
// Ticks while speaking: the mouth and the balloon follow the audio at this pace.
constexpr qint64 speakingTickUs = 15'000;
// The wake-up delay is kept between 1 ms and 100 ms.
constexpr qint64 minTickUs = 1'000;
constexpr qint64 maxTickUs = 100'000;
// The balloon stays this long after a speech, so that it does not blink between pieces.
constexpr int balloonLingerMs = 1500;
// A mouth opens only above this loudness.
constexpr float quietLevel = 0.04f;

// Used by Play: an animation named Hide, in any case, is queued as a Hide, so the character also
// leaves the screen when it ends.
bool isHideAnimation(const CharacterAnimation *animation)
{
    return animation->name.compare(QLatin1String("Hide"), Qt::CaseInsensitive) == 0;
}
} // namespace

SpeakingCharacter::SpeakingCharacter(const QString &id, CharacterDefinition definition,
                                     std::shared_ptr<SpeechEngine> engine,
                                     std::unique_ptr<AudioOutput> output,
                                     std::shared_ptr<const AgentClock> clock, QObject *parent)
    : AgentCharacter(parent), m_id(id), m_definition(std::move(definition)), m_engine(std::move(engine)),
      m_output(std::move(output)), m_clock(std::move(clock))
{
    // Every other animation falls back to the idle one, so m_animation is never null after this.
    m_idle = m_definition.animation(m_definition.idleAnimation);
    Q_ASSERT(m_idle); // the reader refuses files without one
    m_animation = m_idle;
    m_animationStartUs = m_clock->nowUs();
    updateLook(m_animationStartUs);
    // The tick fires once and is set again at the end of each catchUp with the delay to the next
    // change.
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &SpeakingCharacter::catchUp);
    m_balloonLinger.setSingleShot(true);
    m_balloonLinger.setInterval(balloonLingerMs);
    // When the linger runs out after a speech, the balloon is hidden.
    connect(&m_balloonLinger, &QTimer::timeout, this, [this] { setBalloonVisible(false); });
}

SpeakingCharacter::~SpeakingCharacter() = default;

// Each request is returned at once. Its work starts later in catchUp, after control has returned
// to the event loop.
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
    return enqueue(request);
}

AgentRequestPtr SpeakingCharacter::Play(const QString &animation)
{
    // An unknown name throws before anything is queued.
    const CharacterAnimation *found = m_definition.animation(animation);
    if (!found)
        throw LexoraError(
            QCoreApplication::translate("SpeakingCharacter", "The character %1 has no animation \"%2\"")
                .arg(m_definition.name, animation));
    auto request = std::make_shared<CharacterRequest>(isHideAnimation(found) ? CharacterRequest::Kind::Hide
                                                                             : CharacterRequest::Kind::Play);
    request->animation = found;
    return enqueue(request);
}

AgentRequestPtr SpeakingCharacter::Speak(const QString &text, const QString &url)
{
    // Only text can be spoken. A sound file given by url is refused with an error.
    if (!url.isEmpty())
        throw LexoraError(
            QCoreApplication::translate("SpeakingCharacter", "The character cannot play the sound file %1")
                .arg(url));
    m_engine->ensureReady();
    auto request = std::make_shared<CharacterRequest>(CharacterRequest::Kind::Speak);
    request->text = text;
    return enqueue(request);
}

QString SpeakingCharacter::currentAnimation() const
{
    return m_animation ? m_animation->name : QString();
}

void SpeakingCharacter::click(short button, short shift, const QPoint &globalPos)
{
    // Coordinates are clamped to the range of short. For example, x = 40000 is reported as 32767.
    const auto clampShort = [](int v) { return short(qBound(-32768, v, 32767)); };
    emit clicked(button, shift, clampShort(globalPos.x()), clampShort(globalPos.y()));
}

// Like Hide(), but with the user as the cause, and no request is handed back.
void SpeakingCharacter::hideByUser()
{
    auto request = std::make_shared<CharacterRequest>(CharacterRequest::Kind::Hide);
    request->animation = m_definition.animation(QStringLiteral("Hide"));
    request->hideCause = HiddenByUser;
    enqueue(request);
}

AgentRequestPtr SpeakingCharacter::enqueue(std::shared_ptr<CharacterRequest> request)
{
    m_queue.push_back(request);
    postAdvance();
    return request;
}

// m_advancePosted merges several requests made in one turn of the event loop into a single posted
// catchUp.
void SpeakingCharacter::postAdvance()
{
    // Never run requests inside the call that made them: their completion must reach the caller
    // only after it has stored the request.
    if (m_advancePosted)
        return;
    m_advancePosted = true;
    QMetaObject::invokeMethod(this, &SpeakingCharacter::catchUp, Qt::QueuedConnection);
}

// Called by the tick, by posted advances and by the speech player's wake-up. It starts the next
// queued request whenever none is running and finishes every request that is already done at the
// same moment, so a run of instant requests completes in one pass. It stops at the first request
// still in progress.
void SpeakingCharacter::catchUp()
{
    // Cleared first, so a request queued from here on posts a new catchUp.
    m_advancePosted = false;
    const qint64 now = m_clock->nowUs();
    for (;;) {
        if (!m_current) {
            if (m_queue.empty())
                break;
            m_current = m_queue.front();
            m_queue.pop_front();
            begin(*m_current, now);
        }
        if (!isFinished(*m_current, now))
            break;
        finish(now);
    }
    updateLook(now);
    scheduleTick(now);
}

void SpeakingCharacter::begin(CharacterRequest &request, qint64 now)
{
    switch (request.kind) {
    case CharacterRequest::Kind::Show:
        // Showing a character that is already visible completes at once.
        if (m_visible) {
            request.instant = true;
            break;
        }
        m_visible = true;
        if (request.fast) {
            startAnimation(m_idle, now);
            request.instant = true;
        } else {
            // If there is no "Show" animation, startAnimation runs the idle one instead, and the
            // Show waits for that animation's intro.
            startAnimation(m_definition.animation(QStringLiteral("Show")), now);
            request.waitsForAnimation = true;
        }
        updateLook(now);
        // Visibility is announced when the Show starts, so the window is on screen while the Show
        // animation plays.
        emit visibilityChanged(true);
        break;
    case CharacterRequest::Kind::Hide:
        // Hiding a hidden character completes at once. Since hides stays false, finish changes
        // nothing.
        if (!m_visible) {
            request.instant = true;
            break;
        }
        request.hides = true;
        // Without a Hide animation, the character disappears as soon as the request finishes.
        if (request.fast || !request.animation) {
            request.instant = true;
        } else {
            startAnimation(request.animation, now);
            request.waitsForAnimation = true;
        }
        break;
    case CharacterRequest::Kind::Play:
        // A hidden character plays nothing and the request completes at once. A looping animation
        // also completes at once, since it stays on as the pose.
        if (!m_visible || request.animation->loops()) {
            // A looping animation becomes the pose (one already running goes on undisturbed), and a
            // hidden character has nothing to show.
            if (m_visible && m_animation != request.animation)
                startAnimation(request.animation, now);
            request.instant = true;
        } else {
            startAnimation(request.animation, now);
            request.waitsForAnimation = true;
        }
        break;
    case CharacterRequest::Kind::Speak: {
        const SpeechText parsed = SpeechText::parse(request.text);
        SpeechVoice voice = m_definition.voice;
        // A speed tag in the text overrides the voice's words per minute for this piece only.
        if (parsed.wordsPerMinute > 0)
            voice.wordsPerMinute = parsed.wordsPerMinute;
        // The engine's thread wakes the character: it may only post, never touch the character.
        m_player = std::make_unique<SpeechPlayer>(*m_engine, *m_output, [this] {
            QMetaObject::invokeMethod(this, &SpeakingCharacter::catchUp, Qt::QueuedConnection);
        });
        m_speechStartedSent = false;
        // The end time of the previous speech is passed on to the new player.
        m_player->start(parsed.spoken, voice, m_lastSpeechEndUs);
        m_balloonText = parsed.spoken;
        m_wordStart = -1;
        m_wordLength = 0;
        m_balloonLinger.stop();
        // A stopped linger leaves the balloon up from the previous piece. It is shown only while
        // the character is visible.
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
    // A Speak is finished when its player says so. speechStarted is sent once per Speak, as soon
    // as the player reports its start time.
    if (request.kind == CharacterRequest::Kind::Speak) {
        const bool done = m_player->update(now);
        if (m_player->hasStarted() && !m_speechStartedSent) {
            m_speechStartedSent = true;
            emit speechStarted(m_player->startUs());
        }
        return done;
    }
    if (request.waitsForAnimation)
        return now - m_animationStartUs >= m_animation->introUs();
    return true;
}

void SpeakingCharacter::finish(qint64 now)
{
    // m_current is emptied before any signal goes out, so catchUp can start the next request.
    const std::shared_ptr<CharacterRequest> request = std::move(m_current);
    m_current.reset();
    if (request->kind == CharacterRequest::Kind::Speak) {
        // Kept so the next Speak can be given the previous end time.
        m_lastSpeechEndUs = m_player->endUs();
        emit speechEnded(m_lastSpeechEndUs);
        m_player.reset();
        // The linger starts only while the balloon is visible. A new Speak stops it again.
        if (m_balloonVisible)
            m_balloonLinger.start();
    } else if (request->hides) {
        // The character is hidden and reset to idle, so a later show starts from the idle pose.
        // The hidden signal is queued like the completion below.
        m_visible = false;
        setBalloonVisible(false);
        startAnimation(m_idle, now);
        emit visibilityChanged(false);
        const short cause = request->hideCause;
        QMetaObject::invokeMethod(
            this, [this, cause] { emit hidden(cause); }, Qt::QueuedConnection);
    } else if (request->waitsForAnimation) {
        // A finished animation hands over to the idle pose from the moment it ended.
        startAnimation(m_idle, m_animationStartUs + m_animation->introUs());
    }
    const AgentRequestPtr completed = request;
    // Completion is posted, so the request's owner hears of it only after control has returned to
    // the event loop.
    QMetaObject::invokeMethod(
        this, [this, completed] { emit requestCompleted(completed); }, Qt::QueuedConnection);
}

void SpeakingCharacter::startAnimation(const CharacterAnimation *animation, qint64 now)
{
    // A null animation means the idle one.
    m_animation = animation ? animation : m_idle;
    m_animationStartUs = now;
}

void SpeakingCharacter::updateLook(qint64 now)
{
    const int frameIndex = m_animation->frameAt(now - m_animationStartUs);
    const CharacterFrame &frame = m_animation->frames.at(frameIndex);
    int mouth = -1;
    // A mouth shows only while speaking, on a frame that has a mouth spot, and above the quiet
    // level. Its index is level × 2.5 × count, bounded. With 4 mouths, level 0.2 gives 2, level
    // 0.5 gives 5 bounded to 3, and 0.03 gives no mouth.
    if (m_player && frame.hasMouth && !m_definition.mouths.isEmpty()) {
        const float level = m_player->mouthLevel();
        if (level >= quietLevel) {
            const int n = int(m_definition.mouths.size());
            mouth = qBound(0, int(level * 2.5f * float(n)), n - 1);
        }
    }
    // Without a mouth the position is zeroed, so a change of an unseen position never triggers
    // lookChanged.
    const QPoint mouthPosition = mouth >= 0 ? frame.mouth : QPoint();
    // lookChanged is emitted only when the picture, mouth or position actually changes.
    if (frame.image != m_image || mouth != m_mouth || mouthPosition != m_mouthPosition) {
        m_image = frame.image;
        m_mouth = mouth;
        m_mouthPosition = mouthPosition;
        emit lookChanged();
    }
    if (m_player) {
        // The balloon's highlighted word follows the player. No current word gives start -1 and
        // length 0.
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

// The tick stops only when nothing is running, nothing is queued and the character is hidden.
// Otherwise it wakes at the nearest of: the next frame boundary, the speaking pace, the end of the
// audio, or the end of an awaited animation.
void SpeakingCharacter::scheduleTick(qint64 now)
{
    if (!m_current && m_queue.empty() && !m_visible) {
        m_tick.stop();
        return;
    }
    qint64 delay = maxTickUs;
    if (m_visible) {
        // Wake for the next frame of the animation on show.
        const qint64 elapsed = now - m_animationStartUs;
        qint64 t = 0;
        const int frameIndex = m_animation->frameAt(elapsed);
        const qint64 intro = m_animation->introUs();
        // t is the end of the current frame, counted from the animation's start. For example,
        // frames of 100 and 200 ms at elapsed 150000 µs give frame 1, t = 300000 and a delay of
        // 150000 µs, later bounded to 100 ms. Past the end of a non-looping animation, elapsed is
        // not below t, so the delay is left as it is.
        if (elapsed < intro || !m_animation->loops()) {
            for (int i = 0; i <= frameIndex; ++i)
                t += qint64(m_animation->frames.at(i).durationMs) * 1000;
            if (elapsed < t)
                delay = qMin(delay, t - elapsed);
        } else {
            // Inside the loop, the boundary is measured within the current round. A round of at
            // least 1 µs avoids a modulo by zero.
            const qint64 round = qMax<qint64>(1, m_animation->loopUs());
            const qint64 inLoop = (elapsed - intro) % round;
            for (int i = m_animation->loopFrom; i <= frameIndex; ++i)
                t += qint64(m_animation->frames.at(i).durationMs) * 1000;
            delay = qMin(delay, t - inLoop);
        }
    }
    if (m_current) {
        if (m_current->kind == CharacterRequest::Kind::Speak) {
            delay = qMin(delay, speakingTickUs);
            // Wake right at the end of the audio, so that the next piece follows without a gap.
            if (m_player->isSynthesised())
                delay = qMin(delay, m_player->endUs() - now);
        } else if (m_current->waitsForAnimation)
            delay = qMin(delay, m_animation->introUs() - (now - m_animationStartUs));
    }
    // The delay is rounded up to whole milliseconds, so 1500 µs becomes 2 ms and the timer does
    // not fire before the boundary.
    delay = qBound(minTickUs, delay, maxTickUs);
    m_tick.start(int((delay + 999) / 1000));
}

// balloonChanged is emitted only on an actual change.
void SpeakingCharacter::setBalloonVisible(bool on)
{
    if (on == m_balloonVisible)
        return;
    m_balloonVisible = on;
    emit balloonChanged();
}
