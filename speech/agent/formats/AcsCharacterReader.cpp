// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/formats/AcsCharacterReader.h"

#include "speech/agent/formats/acs/AcsCharacter.h"
#include "speech/agent/formats/acs/AcsFileKind.h"

#include <QCache>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// Composed frames kept for showing again; a frame of the largest characters is about 200 KB.
constexpr qsizetype composedCacheBytes = qsizetype(16) * 1024 * 1024;
// The files give the speed as words per minute and the pitch in Hz; all bits set means "the
// engine's own", and values beyond these are no voice anyone made.
constexpr quint32 maxWordsPerMinute = 1000;
constexpr quint16 maxPitchHz = 1000;

const QString restPose = QStringLiteral("RestPose");

// Frames drawn from the reader's images, composed when first shown.
class AcsArtwork : public CharacterArtwork
{
public:
    explicit AcsArtwork(std::unique_ptr<AcsCharacter> character) : m_character(std::move(character)) {}

    const AcsCharacter &character() const { return *m_character; }

    // Numbers a frame of the file; CharacterFrame::image holds the number.
    int addFrame(int animation, int frame)
    {
        m_frames.append({animation, frame});
        return int(m_frames.size()) - 1;
    }

    QImage picture(const CharacterFrame &frame, int mouth) const override
    {
        const AcsFrame *source = acsFrame(frame.image);
        if (!source)
            return {};
        const int overlay = frame.hasMouth ? overlayFor(*source, mouth) : -1;
        const quint64 key = (quint64(quint32(frame.image)) << 8) | quint8(overlay);
        if (const QImage *cached = m_composed.object(key))
            return *cached;
        const QImage composed = m_character->frameImage(*source, overlay);
        m_composed.insert(key, new QImage(composed), qMax<qsizetype>(1, composed.sizeInBytes()));
        return composed;
    }

    QByteArray sound(int index) const override { return m_character->sound(index); }
    int soundCount() const override { return m_character->soundCount(); }

private:
    const AcsFrame *acsFrame(int key) const
    {
        if (key < 0 || key >= m_frames.size())
            return nullptr;
        const auto [animation, frame] = m_frames.at(key);
        return &m_character->animations().at(animation).frames.at(frame);
    }

    // The overlay of the frame that shows mouth best: the one of its type, else the nearest
    // opening the frame has, else its medium or narrow mouth; -1 for the frame as it is.
    static int overlayFor(const AcsFrame &frame, int mouth)
    {
        const QList<int> types = AcsCharacterReader::mouthTypes();
        if (mouth < 0 || mouth >= types.size())
            return -1;
        const int wanted = types.at(mouth);
        int best = -1;
        for (const AcsOverlay &o : frame.overlays) {
            if (o.type <= quint8(AcsMouth::WideOpen4) &&
                (best < 0 || qAbs(int(o.type) - wanted) < qAbs(best - wanted)))
                best = o.type;
        }
        if (best >= 0)
            return best;
        const auto has = [&frame](AcsMouth m) {
            return std::any_of(frame.overlays.cbegin(), frame.overlays.cend(),
                               [m](const AcsOverlay &o) { return o.type == quint8(m); });
        };
        const AcsMouth first = mouth >= 2 ? AcsMouth::Medium : AcsMouth::Narrow;
        const AcsMouth second = mouth >= 2 ? AcsMouth::Narrow : AcsMouth::Medium;
        if (has(first))
            return int(first);
        return has(second) ? int(second) : -1;
    }

    std::unique_ptr<AcsCharacter> m_character;
    QVector<QPair<int, int>> m_frames; // animation and frame of each numbered frame
    mutable QCache<quint64, QImage> m_composed{composedCacheBytes};
};

CharacterAnimation convert(const AcsAnimation &source, int index, AcsArtwork &artwork)
{
    CharacterAnimation animation;
    animation.name = source.name;
    if (source.transition == AcsTransition::ReturnAnimation)
        animation.returnAnimation = source.returnAnimation;
    // Exit branches lead back to the rest pose only in animations made to end by them.
    const bool exits = source.transition == AcsTransition::ExitBranches;
    animation.frames.reserve(source.frames.size());
    for (int f = 0; f < source.frames.size(); ++f) {
        const AcsFrame &from = source.frames.at(f);
        CharacterFrame frame;
        frame.image = artwork.addFrame(index, f);
        frame.durationMs = from.durationMs;
        frame.hasPicture = !from.images.isEmpty();
        frame.hasMouth = !from.overlays.isEmpty();
        frame.sound = from.sound;
        frame.exitFrame = exits ? from.exitFrame : -1;
        frame.branches.reserve(from.branches.size());
        for (const AcsBranch &b : from.branches)
            frame.branches.append({b.frame, b.probability});
        animation.frames.append(std::move(frame));
    }
    return animation;
}

// The first animation of state (compared without regard to case) that the character has with at
// least one frame.
QString stateAnimation(const AcsCharacterInfo &info, const CharacterDefinition &def, const QString &state)
{
    for (const AcsState &s : info.states) {
        if (s.name.compare(state, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &name : s.animations) {
            const CharacterAnimation *a = def.animation(name);
            if (a && !a->frames.isEmpty())
                return a->name;
        }
    }
    return {};
}

// The first of names that the character has with at least one frame.
QString firstOf(const CharacterDefinition &def, const QStringList &names)
{
    for (const QString &name : names) {
        const CharacterAnimation *a = name.isEmpty() ? nullptr : def.animation(name);
        if (a && !a->frames.isEmpty())
            return a->name;
    }
    return {};
}

void standIn(CharacterDefinition &def, const QString &name, const QString &target)
{
    if (!def.animation(name) && !target.isEmpty())
        def.aliases.insert(name.toLower(), target);
}

BalloonStyle balloonStyle(const AcsBalloonInfo &b)
{
    BalloonStyle style;
    style.foreground = b.foreground;
    style.background = b.background;
    style.border = b.border;
    style.fontFamily = b.fontName.trimmed();
    // The height is a font's logical height: negative for the height of its characters, positive
    // for the height of its cells; either is near enough the pixel size on a 96 dpi screen.
    if (b.fontHeight != 0 && b.fontHeight != std::numeric_limits<qint32>::min())
        style.fontPixelSize = qBound(6, qAbs(b.fontHeight), 72);
    style.fontWeight = b.fontWeight > 0 ? qBound(100, int(b.fontWeight), 900) : 400;
    style.italic = b.italic;
    style.lines = b.lines > 0 ? qBound(1, int(b.lines), 10) : 0;
    style.charsPerLine = b.charsPerLine > 0 ? qBound(8, int(b.charsPerLine), 80) : 0;
    return style;
}

} // namespace

QList<int> AcsCharacterReader::mouthTypes()
{
    // The overlays by how far the mouth opens, as loudness opens it.
    return {int(AcsMouth::Closed), int(AcsMouth::WideOpen1), int(AcsMouth::WideOpen2),
            int(AcsMouth::WideOpen3), int(AcsMouth::WideOpen4)};
}

bool AcsCharacterReader::recognises(const QByteArray &head) const
{
    return AcsFileKind::detect(QByteArrayView(head).first(qMin(head.size(), AcsFileKind::headSize))) !=
           AcsFileKind::Unknown;
}

CharacterDefinition AcsCharacterReader::read(const QByteArray &data, const QString &path) const
{
    auto owned = std::make_unique<AcsCharacter>(data, path);
    const AcsCharacter &character = *owned;
    const AcsCharacterInfo &info = character.info();
    auto artwork = std::make_shared<AcsArtwork>(std::move(owned));

    CharacterDefinition def;
    def.name = info.name().trimmed();
    if (def.name.isEmpty())
        def.name = QFileInfo(path).completeBaseName();
    def.description = info.description();
    def.size = QSize(info.width, info.height);
    if (info.hasVoice) {
        if (info.voice.speed > 0 && info.voice.speed <= maxWordsPerMinute)
            def.voice.wordsPerMinute = int(info.voice.speed);
        if (info.voice.pitch > 0 && info.voice.pitch <= maxPitchHz)
            def.voice.pitchHz = info.voice.pitch;
        if (info.voice.gender == 1 || info.voice.gender == 2)
            def.voice.gender = info.voice.gender;
    }
    if (info.hasBalloon)
        def.balloon = balloonStyle(info.balloon);
    def.mouthShapes = int(mouthTypes().size());

    const QList<AcsAnimation> &animations = character.animations();
    for (int a = 0; a < animations.size(); ++a)
        def.animations.insert(animations.at(a).name.toLower(), convert(animations.at(a), a, *artwork));
    def.artwork = artwork;

    def.idleAnimation = firstOf(def, {restPose, stateAnimation(info, def, QStringLiteral("IdlingLevel1")),
                                      stateAnimation(info, def, QStringLiteral("IdlingLevel2")),
                                      stateAnimation(info, def, QStringLiteral("IdlingLevel3"))});
    // Else the first that shows anything (the reader refuses a file without animations).
    for (int a = 0; a < animations.size() && def.idleAnimation.isEmpty(); ++a) {
        if (!animations.at(a).frames.isEmpty())
            def.idleAnimation = animations.at(a).name;
    }
    if (def.idleAnimation.isEmpty())
        def.idleAnimation = animations.first().name;
    def.speakingAnimation = stateAnimation(info, def, QStringLiteral("Speaking"));

    standIn(def, QStringLiteral("Show"), stateAnimation(info, def, QStringLiteral("Showing")));
    standIn(def, QStringLiteral("Hide"), stateAnimation(info, def, QStringLiteral("Hiding")));
    // Read and ReadReturn always stand for something, if only a rest pose without frames.
    const auto orRest = [&def](const QString &name) { return name.isEmpty() ? def.idleAnimation : name; };
    standIn(def, QStringLiteral("Read"),
            orRest(firstOf(def, {QStringLiteral("Reading"), def.speakingAnimation, def.idleAnimation})));
    const CharacterAnimation *read = def.animation(QStringLiteral("Read"));
    standIn(def, QStringLiteral("ReadReturn"),
            orRest(firstOf(def, {read ? read->returnAnimation : QString(), restPose, def.idleAnimation})));
    return def;
}
