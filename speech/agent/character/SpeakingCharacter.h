// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/base/Agent.h"
#include "speech/agent/character/AnimationRun.h"
#include "speech/agent/character/CharacterDefinition.h"
#include "speech/agent/voice/WaveSound.h"

#include <QPoint>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <deque>
#include <vector>

class AgentClock;
class AudioOutput;
class SpeechEngine;
class SpeechPlayer;
class CharacterRequest;

// A loaded character: runs its requests one at a time in the order they were made, plays its
// animations by the clock and speaks through the speech engine. It has no window of its own; the
// window (CharacterWindow) shows currentImage() and the balloon, and passes clicks back through
// click(). Every request completes, and every event is emitted, from the event loop, never from
// inside the call that caused it.
//
// A looping animation becomes the character's pose: its request completes as soon as it starts and
// it goes on until another animation is played. Other animations complete when their last frame has
// shown; the character then rests in its idle animation, unless the animation has a return
// animation: then its last frame stays on show (it is where the character speaks) until the next
// animation, which the return animation precedes, or until the character has had nothing to do for
// restDelayUs. An animation made to end by exit branches follows them before the next one starts.
// A speech keeps the pose and moves the mouth with the loudness of the audio; at rest, on a frame
// without a mouth, the character first takes up its speaking animation. Frame sounds play as their
// frames appear. While hidden, animations are skipped but speech is still heard.
class SpeakingCharacter : public AgentCharacter
{
    Q_OBJECT

public:
    SpeakingCharacter(const QString &id, CharacterDefinition definition, std::shared_ptr<SpeechEngine> engine,
                      std::unique_ptr<AudioOutput> output, std::shared_ptr<const AgentClock> clock,
                      QObject *parent = nullptr);
    ~SpeakingCharacter() override;

    void setAutoPopupMenu(bool on) override { m_autoPopupMenu = on; }
    AgentRequestPtr Show(bool fast) override;
    AgentRequestPtr Hide() override;
    // Throws LexoraError for an animation the character does not have. "Hide" hides the character
    // even when it has no such animation.
    AgentRequestPtr Play(const QString &animation) override;
    // Throws LexoraError when url is not empty (sound files are not supported) or the speech
    // engine cannot work.
    AgentRequestPtr Speak(const QString &text, const QString &url) override;
    // The balloon shows shown; the words heard are marked in it only when it is as long as the
    // spoken text (the same text in other capitals), else it is shown unmarked.
    AgentRequestPtr speakShowing(const QString &text, const QString &shown) override;
    bool Visible() const override { return m_visible; }
    bool isAudible() const override;
    void StopSpeaking() override;

    // How long a character holding the last frame of an animation waits before it returns to rest.
    static constexpr qint64 restDelayUs = 3'000'000;

    // Where frame sounds go, at the speech engine's sample rate, and what decodes them; without
    // either they are not heard. The character's sounds are then decoded in the background, never
    // on the calling thread; a frame whose sound is not decoded yet plays it once it is, unless that
    // comes too late.
    void setSoundOutput(std::unique_ptr<AudioOutput> output, WaveSound::Decoder decode);
    // True while sounds are being decoded in the background.
    bool isDecodingSounds() const;

    bool autoPopupMenu() const { return m_autoPopupMenu; }
    QString id() const { return m_id; }
    const CharacterDefinition &definition() const { return m_definition; }

    // What the window shows: the frame on show (nullptr when the character has nothing to show)
    // with its mouth.
    const CharacterFrame *currentFrame() const { return m_frame; }
    int currentImage() const { return m_frame ? m_frame->image : -1; }
    int currentMouth() const { return m_mouth; } // index into the mouth shapes, or -1
    QPoint mouthPosition() const { return m_mouthPosition; }
    QString currentAnimation() const;
    bool isBalloonVisible() const { return m_balloonVisible; }
    QString balloonText() const { return m_balloonText; }
    int balloonWordStart() const { return m_wordStart; } // -1 before the first word
    int balloonWordLength() const { return m_wordLength; }

    // From the window: a click at a screen position (button 1 left, 2 right), and the user hiding
    // the character from its own menu.
    void click(short button, short shift, const QPoint &globalPos);
    void hideByUser();

    // True while one of the character's timers runs; a character with nothing to do has none, so
    // that nothing wakes the program at rest.
    bool hasTimerRunning() const { return m_tick.isActive() || m_balloonLinger.isActive(); }

    // Brings the character up to the clock's present: finishes what is due, starts what is next and
    // updates the look. Its own timer calls it; tests that move the clock by hand call it after each
    // move. Completions it finds are posted, never emitted here.
    void catchUp();

signals:
    void requestCompleted(const AgentRequestPtr &request);
    void hidden(short cause);
    void clicked(short button, short shift, short x, short y);
    // For the window.
    void visibilityChanged(bool visible);
    void lookChanged();
    void balloonChanged();
    // For measurements: when a speech's audio starts and ends by the clock.
    void speechStarted(qint64 atUs);
    void speechEnded(qint64 atUs);
    // A frame sound started (index into the artwork's sounds).
    void soundStarted(int index);

private:
    AgentRequestPtr enqueue(std::shared_ptr<CharacterRequest> request);
    // Silences the speech being heard and takes it and the speeches waiting out of line, in order.
    std::vector<std::shared_ptr<CharacterRequest>> dropSpeeches();
    void silenceFor(CharacterRequest &hide);
    void postAdvance();
    // Reports request complete from the event loop, never from inside the call at hand.
    void postCompletion(const AgentRequestPtr &request);
    void begin(CharacterRequest &request, qint64 now);
    bool isFinished(CharacterRequest &request, qint64 now);
    void finish(qint64 now);
    void startAnimation(const CharacterAnimation *animation, qint64 now);
    void playNext(const CharacterAnimation *animation, qint64 now);
    void advanceAnimation(qint64 now);
    void restIfIdle(qint64 now);
    bool hasReturn(const CharacterAnimation *animation) const;
    void playSound(int index);
    void decodeSounds(const QList<int> &indices);
    void soundDecoded(int index);
    void startSound(int index, const QVector<qint16> &samples);
    void pumpSound();
    const CharacterFrame *frameOnShow() const;
    void updateLook();
    void scheduleTick(qint64 now);
    void setBalloonVisible(bool on);

    QString m_id;
    CharacterDefinition m_definition;
    std::shared_ptr<SpeechEngine> m_engine;
    std::unique_ptr<AudioOutput> m_output;
    std::shared_ptr<const AgentClock> m_clock;
    const CharacterAnimation *m_idle = nullptr;
    const CharacterAnimation *m_speaking = nullptr;
    QRandomGenerator m_random;

    bool m_autoPopupMenu = true;
    bool m_visible = false;
    std::deque<std::shared_ptr<CharacterRequest>> m_queue;
    std::shared_ptr<CharacterRequest> m_current;
    bool m_advancePosted = false;

    AnimationRun m_run;
    // Animations that follow when the run has ended: a return animation, then what was asked for.
    std::deque<const CharacterAnimation *> m_next;
    qint64 m_lastFinishUs = 0;

    std::unique_ptr<AudioOutput> m_soundOutput;
    WaveSound::Decoder m_decodeSound;
    struct SoundDecoding;
    std::shared_ptr<SoundDecoding> m_decoding; // shared with the decoder in the background
    QSet<int> m_soundsAsked;                   // sent to be decoded and not back yet
    int m_soundWanted = -1;                    // the frame sound waiting for its decoding
    qint64 m_soundWantedUs = 0;
    QVector<qint16> m_soundPending;
    qsizetype m_soundOffset = 0;

    std::unique_ptr<SpeechPlayer> m_player;
    bool m_speechStartedSent = false;
    qint64 m_lastSpeechEndUs = 0;

    const CharacterFrame *m_frame = nullptr;
    int m_mouth = -1;
    QPoint m_mouthPosition;
    bool m_balloonVisible = false;
    QString m_balloonText;
    // The words heard can be marked in the balloon: it shows the spoken text, or one as long.
    bool m_balloonFollowsWords = true;
    int m_wordStart = -1;
    int m_wordLength = 0;

    QTimer m_tick;
    QTimer m_balloonLinger;
};
