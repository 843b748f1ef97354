// SPDX-License-Identifier: GPL-3.0-or-later
// Agent > Sleep Timer: reading aloud that ends by itself, after some minutes or at the end of the
// chapter, for a reader falling asleep. It comes after every item the Agent menu has had, so that
// their places and access keys stay as they were. The choice lasts for the run only: a reader who
// starts the program the next evening starts with the timer off, as it should be.
#include "app/ErrorBoundary.h"
#include "app/Lexora.h"
#include "book/LexoraMemo.h"
#include "contents/LexoraTreeView.h"
#include "speech/ReadingChain.h"
#include "speech/SleepTimer.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <algorithm>

namespace {
// An item's data: the minutes it starts, 0 for Off, EndOfChapter for End of Chapter.
constexpr int EndOfChapter = -1;
} // namespace

void TMainForm::createSleepTimerMenu(QMenu *agent)
{
    m_sleepTimer = new SleepTimer(this);
    m_sleepTimer->setObjectName(QStringLiteral("sleepTimer"));
    m_sleepTimerMenu = agent->addMenu(tr("Sl&eep Timer"));
    m_sleepTimerMenu->setObjectName(QStringLiteral("sleepTimerMenu"));
    m_sleepTimerGroup = new QActionGroup(this);
    const auto addItem = [this](const QString &caption, int data) {
        QAction *action = m_sleepTimerMenu->addAction(caption);
        action->setCheckable(true);
        action->setData(data);
        m_sleepTimerGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, data] {
            ErrorBoundary::run(this, [this, data] {
                if (data == EndOfChapter)
                    chooseSleepAtEndOfChapter();
                else
                    chooseSleepTimer(data);
            });
        });
    };
    addItem(tr("&Off"), 0);
    m_sleepTimerMenu->addSeparator();
    for (const int minutes : {15, 30, 45, 60})
        addItem(tr("&%1 Minutes").arg(minutes), minutes);
    m_sleepTimerMenu->addSeparator();
    addItem(tr("End of &Chapter"), EndOfChapter);

    m_sleepTimerLabel = new QLabel(this);
    m_sleepTimerLabel->setObjectName(QStringLiteral("sleepTimerLabel"));
    statusBar()->addPermanentWidget(m_sleepTimerLabel);
    m_sleepTimer->setChapterStarts([this] { return chapterStarts(); });
    connect(m_sleepTimer, &SleepTimer::changed, this, &TMainForm::showSleepTimer);
    showSleepTimer();
}

void TMainForm::wireSleepTimer()
{
    m_readingChain->setNextPieceGate([this](qint32 pieceStart, qint32 nextStart) {
        const BookChars text = LexoraMemo->chars();
        return !m_sleepTimer->endsBefore(SleepRule::firstWordAt(text, pieceStart),
                                         SleepRule::firstWordAt(text, nextStart));
    });
    connect(m_readingChain, &ReadingChain::endedBeforeNextPiece, this,
            [this] { statusBar()->showMessage(tr("The sleep timer ended the reading."), 30000); });
    // Time that runs out while nothing is read ends nothing; the piece being read is finished
    // first, and the reading ends before the next.
    connect(m_sleepTimer, &SleepTimer::timeUp, this, [this] {
        if (!m_readingChain->SpeakRequest())
            m_sleepTimer->setOff();
    });
}

void TMainForm::dropSpentSleepTimer()
{
    if (m_sleepTimer->isTimeUp())
        m_sleepTimer->setOff();
}

void TMainForm::chooseSleepTimer(int minutes)
{
    m_sleepTimer->startMinutes(minutes);
}

void TMainForm::chooseSleepAtEndOfChapter()
{
    m_sleepTimer->startEndOfChapter();
}

QVector<qint32> TMainForm::chapterStarts() const
{
    QVector<qint32> starts;
    if (!TreeView->HasChapters)
        return starts;
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i)
        starts.append(static_cast<const BookPlaceItem *>(TreeView->topLevelItem(i))->place.Position);
    return starts;
}

void TMainForm::showSleepTimer()
{
    QString text;
    int checked = 0;
    switch (m_sleepTimer->mode()) {
    case SleepTimer::Mode::Off:
        break;
    case SleepTimer::Mode::Minutes:
        checked = m_sleepTimer->minutesChosen();
        text = m_sleepTimer->isTimeUp() ? tr("Sleep timer: stopping after this piece")
                                        : tr("Sleep timer: %1 min left").arg(m_sleepTimer->minutesLeft());
        break;
    case SleepTimer::Mode::EndOfChapter:
        checked = EndOfChapter;
        text = tr("Sleep timer: end of chapter");
        break;
    }
    m_sleepTimerLabel->setText(text);
    m_sleepTimerLabel->setVisible(!text.isEmpty());
    for (QAction *action : m_sleepTimerGroup->actions())
        action->setChecked(action->data().toInt() == checked);
}
