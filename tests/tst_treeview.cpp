// SPDX-License-Identifier: GPL-3.0-or-later
// The contents tree: chapter nodes, bookmarks, the node that precedes a position, deletion.
#include "book/LexoraMemo.h"
#include "common/LexoraError.h"
#include "contents/ChapterScan.h"
#include "contents/ChapterTitle.h"
#include "contents/LexoraTreeView.h"
#include "tests/support/BookFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Each test slot gets a fresh tree and memo from init and loses them in cleanup, so no nodes,
// selection or undo history carry from one slot to the next; the helpers fill both through
// BookFixture.
class TestTreeView : public QObject
{
    Q_OBJECT

    TLexoraTreeView *m_tree = nullptr;
    // The memo holds the book text that the chapter scan reads. Tests also check its selection,
    // which adding nodes moves.
    TLexoraMemo *m_memo = nullptr;

    // CHAPTER 1 at 1, CHAPTER 2 at 21, CHAPTER 3 at 41.
    void scanThreeChapters()
    {
        // The padding puts each heading 20 characters after the one before. "CHAPTER I. aaaaaaaa "
        // is 20 characters long, so CHAPTER II starts at 1 + 20 = 21. The roman numerals come out
        // as CHAPTER 1 to 3 in the captions.
        QString text = QStringLiteral(" CHAPTER I. aaaaaaaa CHAPTER II. bbbbbbb CHAPTER III. ccc");
        BookFixture::showText(m_memo, text);
        BookFixture::addChapterNodes(m_tree, m_memo);
    }

private slots:
    void init()
    {
        // init runs before every slot, so each slot sees an empty tree over an empty memo.
        m_tree = new TLexoraTreeView;
        m_memo = new TLexoraMemo;
    }
    void cleanup()
    {
        // cleanup runs after every slot, including one that failed, so a failed check leaks
        // neither widget.
        delete m_tree;
        delete m_memo;
    }

    // A scan numbers the nodes from 1 in text order and places them at 1 + 20i. It selects the
    // last node it made and leaves the memo's caret at the end of the text.
    void addNodesNumbersAndSelectsTheLast()
    {
        scanThreeChapters();
        QCOMPARE(m_tree->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_tree->nodeAt(i)->text(0), QStringLiteral("CHAPTER %1").arg(i + 1));
            QCOMPARE(m_tree->nodeAt(i)->place.Chapter, qint16(i + 1));
            QCOMPARE(m_tree->nodeAt(i)->place.Position, 1 + 20 * i);
        }
        QCOMPARE(m_tree->selectedNode(), m_tree->nodeAt(2));
        QVERIFY(m_tree->HasChapters);
        QCOMPARE(m_memo->selStart(), m_memo->textLength());
    }

    // A text of more headings than the tree lists: the first MaxChapterNodes get their nodes, one
    // more node at the first heading left out says how many were not listed.
    void addNodesListsAtMostTheCap_data()
    {
        QTest::addColumn<int>("headings");
        QTest::addColumn<int>("nodes");
        QTest::addColumn<QString>("lastCaption");
        // MaxChapterNodes is the number of headings that get a node of their own. The rows are
        // built around it.
        const int cap = ChapterScan::MaxChapterNodes;
        QTest::newRow("exactly as many headings as listed: no note")
            << cap << cap << QStringLiteral("CHAPTER %1").arg(cap);
        // One heading past the cap gives cap + 1 nodes. The note then uses the singular, "chapter
        // heading".
        QTest::newRow("one heading more: a note for it")
            << cap + 1 << cap + 1 << QStringLiteral("(1 more chapter heading, not listed)");
        // With 40000 headings the note says 30000. This row only passes if the cap is 10000, since
        // 40000 − 10000 = 30000.
        QTest::newRow("forty thousand headings: a note for the rest")
            << 40000 << cap + 1 << QStringLiteral("(30000 more chapter headings, not listed)");
    }
    void addNodesListsAtMostTheCap()
    {
        QFETCH(int, headings);
        QFETCH(int, nodes);
        QFETCH(QString, lastCaption);
        // " CHAPTER" every eight characters: heading k (from 0) at 8k + 1.
        BookFixture::showText(m_memo, QStringLiteral(" CHAPTER").repeated(headings));
        BookFixture::addChapterNodes(m_tree, m_memo);
        // There are no bookmarks, so every node is top-level and both counts agree.
        QCOMPARE(m_tree->nodeCount(), nodes);
        QCOMPARE(m_tree->topLevelItemCount(), nodes);
        QVERIFY(m_tree->HasChapters);
        const int cap = ChapterScan::MaxChapterNodes;
        // The cap-th heading's node stays selected even when the note node follows it. The note
        // itself is never the selected node.
        const BookPlaceItem *lastChapter = m_tree->nodeAt(cap - 1);
        QCOMPARE(lastChapter->text(0), QStringLiteral("CHAPTER %1").arg(cap));
        QCOMPARE(lastChapter->place.Chapter, qint16(cap));
        QCOMPARE(m_tree->selectedNode(), lastChapter);
        const BookPlaceItem *last = m_tree->nodeAt(nodes - 1);
        QCOMPARE(last->text(0), lastCaption);
        // The note leads to the first heading it stands for, in order with the chapters.
        QCOMPARE(last->place.Position, 8 * (nodes - 1) + 1);
        QCOMPARE(m_memo->selStart(), m_memo->textLength());
    }

    // A book that never says CHAPTER gets a node per heading line, captioned with the heading's own
    // word, and bookmarks are filed under them as under chapters.
    void headingLinesMakeChapterNodes()
    {
        // "ГЛАВА ПЕРВАЯ" runs from 2 to 13. After a CR and the five-character "Утро." plus another
        // CR, the second heading starts at 21. The captions number the headings by their order,
        // not by the words that follow the heading word.
        BookFixture::showText(m_memo, QStringLiteral("x\rГЛАВА ПЕРВАЯ\rУтро.\rГЛАВА ВТОРАЯ\rВечер."));
        BookFixture::addChapterNodes(m_tree, m_memo);
        QCOMPARE(m_tree->nodeCount(), 2);
        QCOMPARE(m_tree->nodeAt(0)->text(0), QStringLiteral("ГЛАВА 1"));
        QCOMPARE(m_tree->nodeAt(1)->text(0), QStringLiteral("ГЛАВА 2"));
        QCOMPARE(m_tree->nodeAt(1)->place.Position, 21);
        QCOMPARE(m_tree->nodeAt(1)->place.Chapter, qint16(2));
        QCOMPARE(m_tree->selectedNode(), m_tree->nodeAt(1));
        QVERIFY(m_tree->HasChapters);
        // 30 falls inside the second heading line (21 to 32), so ChapterAt gives the second node.
        QCOMPARE(m_tree->ChapterAt(30), m_tree->nodeAt(1));
    }

    void noChaptersPutsBookmarksOnTop()
    {
        // The heading word is written in small letters here, and the scan makes no node for it.
        BookFixture::showText(m_memo, QStringLiteral("chapter in small letters"));
        BookFixture::addChapterNodes(m_tree, m_memo);
        QCOMPARE(m_tree->nodeCount(), 0);
        QVERIFY(!m_tree->HasChapters);
        // With no nodes at all, ChapterAt returns nullptr rather than raising. Compare this with
        // the tree emptied by deletion in deleteKeepsHasChaptersAndThenFails.
        QCOMPARE(m_tree->ChapterAt(5), nullptr);
        // A null parent files the bookmark at the top level, with Chapter −1.
        m_tree->AddBookmark(m_tree->ChapterAt(5), 5, QStringLiteral("note"));
        QCOMPARE(m_tree->topLevelItemCount(), 1);
        QCOMPARE(m_tree->nodeAt(0)->place.Chapter, qint16(-1));
    }

    // The pre-order is CHAPTER 1@1, mark@15, CHAPTER 2@21, mark@30, nested@32, CHAPTER 3@41.
    // ChapterAt gives the last node in that order placed strictly before pos, and the first node
    // when none is. Trace: 21 gives mark@15, because CHAPTER 2 at 21 is not before 21.
    void chapterAtFollowsPreOrder_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("caption");
        QTest::newRow("before the first chapter: the first") << 0 << "CHAPTER 1";
        QTest::newRow("at a chapter: the node before it, a bookmark") << 21 << "mark at 15";
        QTest::newRow("inside chapter 2 before its bookmarks") << 25 << "CHAPTER 2";
        QTest::newRow("after a nested bookmark") << 33 << "nested at 32";
        QTest::newRow("beyond everything: the last node") << 5000 << "CHAPTER 3";
    }
    void chapterAtFollowsPreOrder()
    {
        QFETCH(int, pos);
        QFETCH(QString, caption);
        scanThreeChapters();
        m_tree->AddBookmark(m_tree->nodeAt(0), 15, QStringLiteral("mark at 15"));
        // This bookmark is the parent of the nested one added next, which makes the tree three
        // levels deep.
        BookPlaceItem *mark = m_tree->AddBookmark(m_tree->topLevelItem(1), 30, QStringLiteral("mark at 30"));
        m_tree->AddBookmark(mark, 32, QStringLiteral("nested at 32"));
        QCOMPARE(m_tree->ChapterAt(pos)->text(0), caption);
    }

    // nodeContaining goes by position across the whole tree, not by the order of the tree. A node
    // at the place itself counts, and a chapter wins a tie with a bookmark at the same place.
    // Before every node it returns null.
    void nodeContainingNamesTheNodeThePlaceIsIn_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("caption");
        QTest::newRow("before the first heading: none") << 0 << "";
        QTest::newRow("a heading at the place is its chapter, not a bookmark there or the one before")
            << 21 << "CHAPTER 2";
        QTest::newRow("inside chapter 1 past its bookmark") << 16 << "mark at 15";
        // The early bookmark at 25 sits after late@35 among chapter 2's children. Position 27
        // still finds it.
        QTest::newRow("a bookmark added after a later one of its chapter") << 27 << "early at 25";
        // stray@30 is filed under CHAPTER 1 but lies inside chapter 2's text. Position 31 finds it
        // by its place alone.
        QTest::newRow("a bookmark filed under an earlier chapter") << 31 << "stray at 30";
        QTest::newRow("after the last bookmark of chapter 2") << 36 << "late at 35";
        QTest::newRow("in the last chapter") << 50 << "CHAPTER 3";
    }
    void nodeContainingNamesTheNodeThePlaceIsIn()
    {
        QFETCH(int, pos);
        QFETCH(QString, caption);
        scanThreeChapters();
        QTreeWidgetItem *first = m_tree->topLevelItem(0);
        QTreeWidgetItem *second = m_tree->topLevelItem(1);
        m_tree->AddBookmark(first, 15, QStringLiteral("mark at 15"));
        m_tree->AddBookmark(first, 21, QStringLiteral("tie at 21"));
        m_tree->AddBookmark(first, 30, QStringLiteral("stray at 30"));
        m_tree->AddBookmark(second, 35, QStringLiteral("late at 35"));
        m_tree->AddBookmark(second, 25, QStringLiteral("early at 25"));
        const BookPlaceItem *node = m_tree->nodeContaining(pos);
        QCOMPARE(node ? node->text(0) : QString(), caption);
        // A change of the tree is seen by the next lookup.
        m_tree->AddBookmark(nullptr, 0, QStringLiteral("title page"));
        // The lookup is not stale after AddBookmark. A node exactly at 0 is found at 0, unlike
        // ChapterAt, which only looks strictly before.
        QCOMPARE(m_tree->nodeContaining(0)->text(0), QStringLiteral("title page"));
    }

    // Titles are read through the tree's reader only for painted rows and are kept once read. The
    // check allows fewer than 100 distinct reads out of 3000 chapters.
    void chapterTitlesAreReadOnlyForTheRowsShown()
    {
        // Three thousand chapters; the title is read for each row painted, once.
        QStringList lines;
        for (int i = 1; i <= 3000; ++i)
            lines << QStringLiteral("CHAPTER %1").arg(i) << QString() << QStringLiteral("Title %1").arg(i);
        // The scan looks from the second character on.
        BookFixture::showText(m_memo, QChar(13) + lines.join(QChar(13)));
        BookFixture::addChapterNodes(m_tree, m_memo);
        QCOMPARE(m_tree->nodeCount(), 3000);
        QHash<qint32, int> reads;
        // The reader counts its calls per heading position, so a second read of the same chapter
        // shows up as a count of 2.
        m_tree->setChapterTitleReader([&](qint32 position) {
            ++reads[position];
            return ChapterTitle::of(m_memo->chars(), position);
        });
        m_tree->resize(300, 200);
        m_tree->scrollToTop();
        m_tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tree));
        m_tree->viewport()->grab();
        // The second grab repaints the same rows. Every count must still be 1, so the titles
        // painted first must be kept, not read again.
        m_tree->viewport()->grab();
        QVERIFY(!reads.isEmpty());
        QVERIFY2(reads.size() < 100, qPrintable(QString::number(reads.size())));
        for (const int n : std::as_const(reads))
            QCOMPARE(n, 1);
        // The title joins the node's caption, a middle dot and the first non-empty line after the
        // heading. The empty line between them is skipped.
        QCOMPARE(m_tree->chapterTitle(m_tree->nodeAt(0)), QStringLiteral("CHAPTER 1 \u00b7 Title 1"));
        // The caption and what the bookmark file keeps stay the tree's own.
        QCOMPARE(m_tree->nodeAt(0)->text(0), QStringLiteral("CHAPTER 1"));
        // A bookmark shows no title.
        BookPlaceItem *mark = m_tree->AddBookmark(m_tree->nodeAt(0), 3, QStringLiteral("mark"));
        QCOMPARE(m_tree->chapterTitle(mark), QString());
        // New contents read their titles afresh.
        m_tree->clearNodes();
        reads.clear();
        BookFixture::addChapterNodes(m_tree, m_memo);
        m_tree->viewport()->grab();
        QVERIFY(!reads.isEmpty());
    }

    // A new bookmark goes after siblings that sit at larger positions: "earlier"@5, added second,
    // becomes child 1 after "later"@18. Adding a bookmark does not select it.
    void bookmarksAppendAfterLargerPositions()
    {
        scanThreeChapters();
        QTreeWidgetItem *chapter = m_tree->topLevelItem(0);
        m_tree->AddBookmark(chapter, 18, QStringLiteral("later"));
        BookPlaceItem *earlier = m_tree->AddBookmark(chapter, 5, QStringLiteral("earlier"));
        QCOMPARE(chapter->child(1), earlier);
        QVERIFY(!earlier->isSelected());
        // Shown where it went: a bookmark under a collapsed chapter looked as if nothing happened.
        QVERIFY(chapter->isExpanded());
        BookPlaceItem *nested = m_tree->AddBookmark(earlier, 6, QStringLiteral("nested"));
        QVERIFY(earlier->isExpanded());
        chapter->setExpanded(false);
        // Every ancestor up to the chapter is expanded again, even one collapsed just before.
        m_tree->AddBookmark(nested, 7, QStringLiteral("deeper"));
        QVERIFY(chapter->isExpanded() && earlier->isExpanded() && nested->isExpanded());
    }

    void deleteKeepsHasChaptersAndThenFails()
    {
        scanThreeChapters();
        m_tree->AddBookmark(m_tree->topLevelItem(0), 15, QStringLiteral("mark"));
        // Deleting a chapter takes its bookmark with it, so the count drops from 4 to 2.
        m_tree->DeleteNode(m_tree->topLevelItem(0));
        QCOMPARE(m_tree->nodeCount(), 2);
        // A null node is ignored and leaves the count unchanged.
        m_tree->DeleteNode(nullptr);
        QCOMPARE(m_tree->nodeCount(), 2);
        m_tree->DeleteNode(m_tree->topLevelItem(0));
        m_tree->DeleteNode(m_tree->topLevelItem(0));
        // HasChapters is left set after the last chapter goes. ChapterAt then raises
        // ETreeViewError instead of returning nullptr as in the no-chapters case.
        QVERIFY(m_tree->HasChapters);
        try {
            m_tree->ChapterAt(3);
            QFAIL("no failure raised");
        } catch (const ETreeViewError &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid index"));
        }
    }

    // Three chapters with bookmarks three levels deep under the first, one chapter expanded, in
    // the bookmark file's form: "CHAPTER 1" at 1 holds "Duel" at 5, which holds "Second look" at 6.
    void bookmarksUnderTheFirstChapter()
    {
        scanThreeChapters();
        // The pre-order becomes CHAPTER 1, Duel@5, Second look@6, Aside@9, CHAPTER 2, CHAPTER 3:
        // six nodes, with Second look at index 2. Aside@9 goes after Duel@5 because it is added
        // later.
        BookPlaceItem *duel = m_tree->AddBookmark(m_tree->topLevelItem(0), 5, QStringLiteral("Duel"));
        m_tree->AddBookmark(duel, 6, QStringLiteral("Second look"));
        m_tree->AddBookmark(m_tree->topLevelItem(0), 9, QStringLiteral("Aside"));
        // Adding the bookmarks expanded CHAPTER 1 and Duel. Collapsing CHAPTER 2 fixes the last
        // chapter-level flag that shape records.
        m_tree->topLevelItem(1)->setExpanded(false);
    }

    // shape writes one entry per node in nodeAt order, joined by '|'. Each entry is one '>' per
    // level, the caption, @position, #chapter, and '+' if the node is expanded. Two trees match
    // only if order, depth, captions, places and expansion all agree.
    static QString shape(const TLexoraTreeView &tree)
    {
        QStringList nodes;
        for (int i = 0; i < tree.nodeCount(); ++i) {
            const BookPlaceItem *node = tree.nodeAt(i);
            nodes.append(QString(TLexoraTreeView::level(node), QLatin1Char('>')) + node->text(0) +
                         QStringLiteral("@%1#%2%3")
                             .arg(node->place.Position)
                             .arg(node->place.Chapter)
                             .arg(node->isExpanded() ? QStringLiteral("+") : QString()));
        }
        return nodes.join(QLatin1Char('|'));
    }

    // Undo puts back what Delete removed, newest first, with captions (an edited one included),
    // positions, chapter numbers, children and expanded nodes, and selects the node put back.
    void undoDeletePutsNodesBack_data()
    {
        QTest::addColumn<QStringList>("deleted"); // captions, deleted in this order
        QTest::newRow("a chapter with its bookmarks three levels deep") << QStringList{"CHAPTER 1"};
        QTest::newRow("a bookmark with its own") << QStringList{"Duel"};
        // CHAPTER 1 is deleted after its grandchild has already gone. Undo must rebuild it without
        // Second look first, then put Second look back inside it.
        QTest::newRow("a bookmark, then its chapter, then another chapter")
            << QStringList{"Second look", "CHAPTER 1", "CHAPTER 3"};
        QTest::newRow("every node, one by one")
            << QStringList{"Aside", "CHAPTER 2", "CHAPTER 1", "CHAPTER 3"};
    }
    void undoDeletePutsNodesBack()
    {
        QFETCH(QStringList, deleted);
        bookmarksUnderTheFirstChapter();
        // Editing a caption shows that undo restores the caption as it stood, not the scanned one.
        // The list is updated to match so findItems can find it.
        m_tree->topLevelItem(2)->setText(0, QStringLiteral("Edited caption"));
        deleted.replaceInStrings(QStringLiteral("CHAPTER 3"), QStringLiteral("Edited caption"));
        const QString before = shape(*m_tree);
        // The spy is attached after setup, so it counts only the deletes: one signal each.
        QSignalSpy changed(m_tree, &TLexoraTreeView::deletedNodesChanged);
        QVERIFY(!m_tree->canUndoDelete());
        for (const QString &caption : std::as_const(deleted)) {
            // Each caption is unique in this tree, so the recursive exact match finds one node.
            const QList<QTreeWidgetItem *> found =
                m_tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
            QCOMPARE(found.size(), 1);
            m_tree->DeleteNode(found.first());
        }
        QVERIFY(m_tree->canUndoDelete());
        QCOMPARE(changed.size(), deleted.size());
        QStringList putBack;
        // undoDelete returns false once nothing is left. Each undo selects the node it put back,
        // newest first, so the reversed list equals the order of deletion.
        while (m_tree->undoDelete())
            putBack.append(m_tree->selectedNode()->text(0));
        std::reverse(putBack.begin(), putBack.end());
        QCOMPARE(putBack, deleted);
        QCOMPARE(shape(*m_tree), before);
        QVERIFY(!m_tree->canUndoDelete());
        QCOMPARE(m_tree->nodeAt(2)->place.Position, 6);
        // The lookups by index and position see the nodes put back.
        QCOMPARE(m_tree->ChapterAt(7), m_tree->nodeAt(2));
        QCOMPARE(m_tree->nodeContaining(9)->text(0), QStringLiteral("Aside"));
    }

    void undoAfterNewContentsDoesNothing()
    {
        bookmarksUnderTheFirstChapter();
        m_tree->DeleteNode(m_tree->topLevelItem(0));
        QSignalSpy changed(m_tree, &TLexoraTreeView::deletedNodesChanged);
        // clearNodes empties the undo history and signals that once. Undo cannot then put the old
        // book's nodes into the new one.
        m_tree->clearNodes();
        QCOMPARE(changed.size(), 1);
        QVERIFY(!m_tree->canUndoDelete());
        BookFixture::showText(m_memo, QStringLiteral(" CHAPTER I. the other book"));
        BookFixture::addChapterNodes(m_tree, m_memo);
        const QString other = shape(*m_tree);
        QVERIFY(!m_tree->undoDelete());
        QCOMPARE(shape(*m_tree), other);
    }

    // The bookmark file holds the nodes again at the save after the undo, byte for byte as before
    // the delete, also when a save came in between.
    void theBookmarkFileHoldsWhatWasPutBack_data()
    {
        QTest::addColumn<bool>("savedInBetween");
        QTest::newRow("undo before the next save") << false;
        QTest::newRow("a save between delete and undo") << true;
    }
    void theBookmarkFileHoldsWhatWasPutBack()
    {
        QFETCH(bool, savedInBetween);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("tale.bmk"));
        // A file that cannot be opened reads as empty bytes, so the comparisons fail instead of
        // the slot stopping.
        const auto bytes = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        bookmarksUnderTheFirstChapter();
        m_tree->SaveToFile(file);
        const QByteArray saved = bytes();
        // Second look, two levels below the top, is written after two tabs. Its position follows
        // on its own line, and lines end in CR LF.
        QVERIFY(saved.contains("\t\tSecond look\r\n6\r\n"));
        m_tree->DeleteNode(m_tree->topLevelItem(0));
        if (savedInBetween) {
            m_tree->SaveToFile(file);
            // The save in between already lacks Duel. Matching bytes later show that undo rebuilds
            // the nodes without the file.
            QVERIFY(!bytes().contains("Duel"));
        }
        QVERIFY(m_tree->undoDelete());
        m_tree->SaveToFile(file);
        QCOMPARE(bytes(), saved);
        // Read back, the tree is the one that was saved.
        m_tree->clearNodes();
        m_tree->LoadFromFile(file);
        // Loading gives back all six nodes in the same pre-order.
        QCOMPARE(m_tree->nodeCount(), 6);
        QCOMPARE(m_tree->nodeAt(2)->text(0), QStringLiteral("Second look"));
    }

    void selectedPositionWithoutSelection()
    {
        // With nothing selected, SelectedPosition returns −1.
        QCOMPARE(m_tree->SelectedPosition(), -1);
        scanThreeChapters();
        m_tree->setSelectedNode(m_tree->nodeAt(1));
        QCOMPARE(m_tree->SelectedPosition(), 21);
        // A null node clears the selection.
        m_tree->setSelectedNode(nullptr);
        QCOMPARE(m_tree->selectedNode(), nullptr);
    }
};

// QTEST_MAIN supplies main() and creates the application object that the widget slots need before
// any of them runs.
QTEST_MAIN(TestTreeView)
#include "tst_treeview.moc"
