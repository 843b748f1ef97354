// SPDX-License-Identifier: GPL-3.0-or-later
// The contents tree's bookmark file: saving and loading through the tree, the failures with the
// nodes they keep, and the protection of a file whose read failed.
#include "book/LexoraMemo.h"
#include "common/LexoraError.h"
#include "contents/LexoraTreeView.h"
#include "tests/support/BookFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Each test function gets a fresh temporary folder and a fresh TLexoraTreeView from init, and both
// are dropped in cleanup. Files written by one test therefore never reach the next, and every path
// the tree sees lies inside that folder.
class TestBookmarkFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void saveWritesTheTreeInPreOrder();
    void loadRebuildsTheTree();
    void failedLoadKeepsEarlierNodes_data();
    void failedLoadKeepsEarlierNodes();
    void missingFileCannotBeOpened_data();
    void missingFileCannotBeOpened();
    void fileThatCannotBeCreated();
    void damagedFileIsNotOverwrittenUnchanged();
    void damagedFileIsKeptWhenTheTreeChanges();
    void emptyFileReplacesTheChapterScan();
    void bookEncodingGoesToTheFile_data();
    void bookEncodingGoesToTheFile();
    void onlyAChangedTreeIsWritten();
    void twoReadersKeepEachOthersBookmarks();
    void aTreeBuiltFromTheTextThatCannotBeWritten_data();
    void aTreeBuiltFromTheTextThatCannotBeWritten();
    void linkOfOurOwnIsWrittenThroughAndKept();
    void damagedFileBehindALinkIsCopied();
    void linkOfAnotherUserIsNeverFollowed();

private:
    // Joins a bare name onto the temporary folder. The name may hold subfolders that do not exist,
    // which the creation-failure tests rely on.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QByteArray bytesOf(const QString &name) const;
    void writeFile(const QString &name, const QByteArray &bytes) const;
    QString describe() const;

    // Owns the temporary folder; when it is reset, the folder and every file a test made in it are
    // removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TLexoraTreeView> m_tree;
};

namespace {
// Two top-level chapters, and a bookmark nested two deep under the first one by tab indentation.
// Each entry is a caption line followed by a position line, and every line ends in CR LF.
const QByteArray SampleFile =
    "CHAPTER 1\r\n152\r\n\tDuel at dawn\r\n231\r\n\t\tSecond look\r\n240\r\nCHAPTER 2\r\n780\r\n";
// The same tree as SampleFile, in the form describe() produces: level, caption and position for
// each node in pre-order.
const QString SampleEntries =
    QStringLiteral("0:CHAPTER 1:152|1:Duel at dawn:231|2:Second look:240|0:CHAPTER 2:780");

// Runs the action and turns a LexoraError into its message, so a test can compare the failure as
// plain text. An ETreeViewError is caught first and also sets the optional flag, which lets a row
// tell that kind apart. When nothing is thrown, the fixed text "<no failure>" comes back, and a
// comparison with an expected message then fails visibly.
QString messageOf(const std::function<void()> &action, bool *treeViewError = nullptr)
{
    try {
        action();
    } catch (const ETreeViewError &e) {
        if (treeViewError)
            *treeViewError = true;
        return e.message();
    } catch (const LexoraError &e) {
        return e.message();
    }
    return QStringLiteral("<no failure>");
}
} // namespace

void TestBookmarkFile::init()
{
    // QTest calls init before every test function. A folder that could not be made fails the test
    // here, before any file is touched.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_tree = std::make_unique<TLexoraTreeView>();
}

void TestBookmarkFile::cleanup()
{
    // The tree is destroyed first; the folder goes after it.
    m_tree.reset();
    m_dir.reset();
}

QByteArray TestBookmarkFile::bytesOf(const QString &name) const
{
    QFile f(path(name));
    // A missing or unreadable file gives a marker rather than empty bytes, so it cannot pass for
    // an emptied file in a comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

void TestBookmarkFile::writeFile(const QString &name, const QByteArray &bytes) const
{
    // WriteOnly truncates an existing file. The QFile closes when it leaves scope, so the bytes
    // are on disk before the tree reads them.
    QFile f(path(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString TestBookmarkFile::describe() const
{
    // Builds the same "level:caption:position|..." form as SampleEntries from the tree's current
    // entries. For example, the first sample node gives "0:CHAPTER 1:152".
    QStringList parts;
    for (const BookmarkFormat::Entry &e : m_tree->entries())
        parts << QStringLiteral("%1:%2:%3").arg(e.level).arg(e.caption).arg(e.position);
    return parts.join(QLatin1Char('|'));
}

void TestBookmarkFile::saveWritesTheTreeInPreOrder()
{
    // A null parent adds a top-level node. CHAPTER 2 is added before the nested bookmarks, yet the
    // file still lists them under CHAPTER 1, so the save follows the tree in pre-order and not the
    // order of insertion.
    BookPlaceItem *one = m_tree->AddBookmark(nullptr, 152, QStringLiteral("CHAPTER 1"));
    m_tree->AddBookmark(nullptr, 780, QStringLiteral("CHAPTER 2"));
    BookPlaceItem *duel = m_tree->AddBookmark(one, 231, QStringLiteral("Duel at dawn"));
    m_tree->AddBookmark(duel, 240, QStringLiteral("Second look"));
    m_tree->SaveToFile(path(QStringLiteral("tale.bmk")));
    // The bytes must match SampleFile exactly, tabs and CR LF included.
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")), SampleFile);

    // An empty tree empties the file; no temporary file stays behind.
    m_tree->clearNodes();
    m_tree->SaveToFile(path(QStringLiteral("tale.bmk")));
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")), QByteArray());
    // Hidden files are listed as well, so a leftover temporary file of any name would make the
    // list longer than the one bookmark file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("tale.bmk")});
}

void TestBookmarkFile::loadRebuildsTheTree()
{
    writeFile(QStringLiteral("tale.bmk"), SampleFile);
    // This node is not in the file, and the comparison below shows the load replaced it rather
    // than adding to it.
    m_tree->AddBookmark(nullptr, 1, QStringLiteral("left over"));
    m_tree->LoadFromFile(path(QStringLiteral("tale.bmk")));
    QCOMPARE(describe(), SampleEntries);
    QVERIFY(m_tree->HasChapters);
    // nodeAt counts in pre-order: index 0 is CHAPTER 1, 1 is Duel at dawn and 2 is Second look at
    // 240.
    QCOMPARE(m_tree->nodeCount(), 4);
    QCOMPARE(m_tree->nodeAt(2)->place.Position, 240);
    // Expansion and selection are not stored.
    QVERIFY(!m_tree->topLevelItem(0)->isExpanded());
    QVERIFY(!m_tree->selectedNode());
    // The lookup over the new nodes works at once.
    QCOMPARE(m_tree->ChapterAt(235)->text(0), QStringLiteral("Duel at dawn"));

    // A present but empty file is an empty tree without chapters.
    writeFile(QStringLiteral("empty.bmk"), QByteArray());
    m_tree->LoadFromFile(path(QStringLiteral("empty.bmk")));
    QCOMPARE(m_tree->nodeCount(), 0);
    QVERIFY(!m_tree->HasChapters);
}

void TestBookmarkFile::failedLoadKeepsEarlierNodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("hasChapters");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("treeViewError");

    // The extra CR LF makes nine lines, indices 0 to 8. The position line of a ninth entry would
    // be at index 9, which the message names. All four complete entries stay, and CHAPTER in their
    // captions keeps chapters on.
    QTest::newRow("odd number of lines") << SampleFile + "\r\n"
                                         << SampleEntries << true << "List index out of bounds (9)" << false;
    // A is level 0 and the next caption has three tabs, more than one level deeper, so the read
    // stops with the tree-view error after A. The failing entry's CHAPTER still turns chapters on.
    QTest::newRow("entry two levels too deep") << QByteArray("A\r\n1\r\n\t\t\tCHAPTER 3\r\n3\r\nB\r\n2\r\n")
                                               << "0:A:1" << true << "TreeView Error" << true;
    // The third position "3x" is not an integer. A and B stay, and no caption holds CHAPTER, so
    // chapters end up false.
    QTest::newRow("position that is not an integer")
        << QByteArray("A\r\n1\r\n\tB\r\n2\r\nC\r\n3x\r\n") << "0:A:1|1:B:2" << false
        << "'3x' is not a valid integer value" << false;
}

void TestBookmarkFile::failedLoadKeepsEarlierNodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kept);
    QFETCH(bool, hasChapters);
    QFETCH(QString, message);
    QFETCH(bool, treeViewError);
    writeFile(QStringLiteral("tale.bmk"), bytes);
    // Starting from the opposite value shows that the failed load set HasChapters itself rather
    // than leaving the old value.
    m_tree->HasChapters = !hasChapters; // every read starts from false
    bool isTreeViewError = false;
    QCOMPARE(messageOf([&] { m_tree->LoadFromFile(path(QStringLiteral("tale.bmk"))); }, &isTreeViewError),
             message);
    QCOMPARE(isTreeViewError, treeViewError);
    QCOMPARE(describe(), kept);
    QCOMPARE(m_tree->HasChapters, hasChapters);
    // Even when the load throws, the tree must leave its updates turned on.
    QVERIFY(m_tree->updatesEnabled());
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")), bytes); // reading never changes the file
}

void TestBookmarkFile::missingFileCannotBeOpened_data()
{
    QTest::addColumn<bool>("hasChapters");
    QTest::newRow("chapters stay true") << true;
    QTest::newRow("chapters stay false") << false;
}

void TestBookmarkFile::missingFileCannotBeOpened()
{
    QFETCH(bool, hasChapters);
    // Each row starts from a different value, to show that a file that cannot be opened leaves
    // HasChapters as it was.
    m_tree->HasChapters = hasChapters;
    const QString missing = path(QStringLiteral("missing.bmk"));
    QCOMPARE(messageOf([&] { m_tree->LoadFromFile(missing); }),
             QStringLiteral("Cannot open file ") + missing + QStringLiteral(": it does not exist"));
    QCOMPARE(m_tree->HasChapters, hasChapters);
    // A folder named like a bookmark file must be refused with its own reason, not read.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.bmk")));
    const QString folder = path(QStringLiteral("folder.bmk"));
    QCOMPARE(messageOf([&] { m_tree->LoadFromFile(folder); }),
             QStringLiteral("Cannot open file ") + folder + QStringLiteral(": it is a folder"));
    QCOMPARE(m_tree->HasChapters, hasChapters);
    // A file far larger than any contents is not read into memory.
    const QString huge = path(QStringLiteral("huge.bmk"));
    QFile f(huge);
    // 65 MiB is just past the 64 MB limit named in the expected message. The test expects the load
    // to refuse the file from its size.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(65) * 1024 * 1024)); // sparse
    QCOMPARE(messageOf([&] { m_tree->LoadFromFile(huge); }),
             QStringLiteral("Cannot open file ") + huge +
                 QStringLiteral(": it is larger than 64 MB, the most this file may hold"));
    QCOMPARE(m_tree->HasChapters, hasChapters);
}

void TestBookmarkFile::fileThatCannotBeCreated()
{
    // The tree needs a node, or there would be nothing to write.
    m_tree->AddBookmark(nullptr, 5, QStringLiteral("A"));
    const QString inMissingFolder = path(QStringLiteral("no/such/tale.bmk"));
    // The reason after the colon is the system's text for a path whose folders do not exist.
    QCOMPARE(messageOf([&] { m_tree->SaveToFile(inMissingFolder); }),
             QStringLiteral("Cannot create file ") + inMissingFolder +
                 QStringLiteral(": No such file or directory"));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.bmk")));
    const QString folder = path(QStringLiteral("folder.bmk"));
    // Only the prefix is compared, because the reason for failing to create a file over a folder
    // depends on the platform. The folder itself must survive the attempt.
    QVERIFY(messageOf([&] {
                m_tree->SaveToFile(folder);
            }).startsWith(QStringLiteral("Cannot create file ") + folder + QStringLiteral(": ")));
    QVERIFY(QFileInfo(folder).isDir());
}

void TestBookmarkFile::damagedFileIsNotOverwrittenUnchanged()
{
    // The second entry's position "bad" stops the read after A. The file's remaining entries never
    // reach the tree.
    const QByteArray damaged = "A\r\n1\r\nB\r\nbad\r\nC\r\n3\r\nD\r\n4\r\n";
    writeFile(QStringLiteral("tale.bmk"), damaged);
    QCOMPARE_NE(messageOf([&] { m_tree->LoadFromFile(path(QStringLiteral("tale.bmk"))); }),
                QStringLiteral("<no failure>"));
    // The tree records the absolute path of the file whose read failed.
    QCOMPARE(m_tree->damagedFile(), QFileInfo(path(QStringLiteral("tale.bmk"))).absoluteFilePath());
    // Saves that follow (Open Book, Save Book settings, close) leave the file alone...
    m_tree->SaveToFile(path(QStringLiteral("tale.bmk")));
    m_tree->SaveToFile(path(QStringLiteral("tale.bmk")));
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")), damaged);
    // ...also after a change that was undone.
    BookPlaceItem *added = m_tree->AddBookmark(nullptr, 9, QStringLiteral("undone"));
    // Adding and then deleting a node leaves the tree as it was loaded. The test expects the save
    // to still leave the damaged file alone and make no backup.
    m_tree->DeleteNode(added);
    m_tree->SaveToFile(path(QStringLiteral("tale.bmk")));
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")), damaged);
    QVERIFY(!QFile::exists(path(QStringLiteral("tale.bmk.bak"))));
    // Another file is written as usual.
    m_tree->SaveToFile(path(QStringLiteral("other.bmk")));
    // Only A was read from the damaged file, so a save to a different name writes just that one
    // entry.
    QCOMPARE(bytesOf(QStringLiteral("other.bmk")), QByteArray("A\r\n1\r\n"));
}

void TestBookmarkFile::damagedFileIsKeptWhenTheTreeChanges()
{
    // Three tabs after a level-0 entry is too deep, so the read keeps only A.
    const QByteArray damaged = "A\r\n1\r\n\t\t\tB\r\n2\r\nC\r\n3\r\n";
    writeFile(QStringLiteral("tale.bmk"), damaged);
    // With tale.bmk.bak already taken, the test expects the damaged bytes in tale.bmk.bak2 and the
    // older backup unchanged.
    writeFile(QStringLiteral("tale.bmk.bak"), "an older backup");
    // The message is not needed; messageOf only keeps the expected throw from ending the test.
    messageOf([&] { m_tree->LoadFromFile(path(QStringLiteral("tale.bmk"))); });
    // Editing a caption counts as a change to the tree, so the next save writes the file.
    m_tree->topLevelItem(0)->setText(0, QStringLiteral("A edited"));
    m_tree->SaveToFile(path(QStringLiteral("tale.bmk")));
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")), QByteArray("A edited\r\n1\r\n"));
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk.bak2")), damaged);
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk.bak")), QByteArray("an older backup"));
    // Once the damaged bytes are copied away, the tree no longer treats the file as damaged.
    QVERIFY(m_tree->damagedFile().isEmpty());
    // From now on the file is the tree's own: saves write it, and no further backups appear.
    m_tree->AddBookmark(nullptr, 7, QStringLiteral("Z"));
    m_tree->SaveToFile(path(QStringLiteral("tale.bmk")));
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")), QByteArray("A edited\r\n1\r\nZ\r\n7\r\n"));
    // The three files are tale.bmk, tale.bmk.bak and tale.bmk.bak2. The second save made no
    // further backup.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 3);
}

void TestBookmarkFile::emptyFileReplacesTheChapterScan()
{
    // The book text has two CHAPTER lines, and with no bookmark file beside it, loading the book
    // builds two nodes from them.
    writeFile(QStringLiteral("tale.txt"), "Legal *END* x\nnext\nTitle\nCHAPTER I\nOne.\nCHAPTER II\nTwo.\n");
    TLexoraMemo memo;
    const auto wired = BookFixture::wireTree(&memo, m_tree.get());
    memo.FileName = path(QStringLiteral("tale.txt"));
    QVERIFY(BookFixture::loadBook(memo));
    QCOMPARE(m_tree->nodeCount(), 2);
    // An empty bookmark file beside the book is read on the next load, and it gives an empty tree
    // instead of the chapter scan.
    writeFile(QStringLiteral("tale.bmk"), QByteArray());
    QVERIFY(BookFixture::loadBook(memo));
    QCOMPARE(m_tree->nodeCount(), 0);
    QVERIFY(!m_tree->HasChapters);
    QCOMPARE(memo.selStart(), 0); // the caret stays at the start when the file was read
}

void TestBookmarkFile::bookEncodingGoesToTheFile_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QByteArray>("added");

    // Each row holds the book text, the bytes of the caption "Été" and the bytes of "€", all in
    // the encoding named by the row. The expected file is built from these bytes.
    QTest::newRow("UTF-8 book") << QByteArray("L\xc3\xa9gal *END* x\nnext\nBody \xc3\xa9t\xc3\xa9\n")
                                << QByteArray("\xc3\x89t\xc3\xa9") << QByteArray("\xe2\x82\xac");
    QTest::newRow("Windows-1252 book") << QByteArray("L\xe9gal *END* x\nnext\nBody \xe9t\xe9\n")
                                       << QByteArray("\xc9t\xe9") << QByteArray("\x80");
}

void TestBookmarkFile::bookEncodingGoesToTheFile()
{
    QFETCH(QByteArray, book);
    QFETCH(QByteArray, caption);
    QFETCH(QByteArray, added);
    writeFile(QStringLiteral("tale.txt"), book);
    // The file has one entry at position 2, whose caption is in the book's encoding.
    writeFile(QStringLiteral("tale.bmk"), caption + "\r\n2\r\n");
    TLexoraMemo memo;
    const auto wired = BookFixture::wireTree(&memo, m_tree.get());
    memo.FileName = path(QStringLiteral("tale.txt"));
    QVERIFY(BookFixture::loadBook(memo));
    // The caption must decode to the same text whatever the book's encoding.
    QCOMPARE(m_tree->topLevelItem(0)->text(0), QString::fromUtf8("Été"));
    m_tree->AddBookmark(nullptr, 3, QString::fromUtf8("€"));
    // The save goes through the memo, which passes on the book's encoding, so the new caption is
    // written in that encoding too.
    memo.SaveBookmarks();
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")), caption + "\r\n2\r\n" + added + "\r\n3\r\n");
}

void TestBookmarkFile::onlyAChangedTreeIsWritten()
{
    writeFile(QStringLiteral("tale.bmk"), SampleFile);
    m_tree->LoadFromFile(path(QStringLiteral("tale.bmk")));
    // What the file holds now (another reader's work) stays while our tree has not changed.
    const QByteArray theirs = SampleFile + "Epilogue\r\n900\r\n";
    writeFile(QStringLiteral("tale.bmk"), theirs);
    // SaveResult reports through written whether the file was replaced.
    const TLexoraTreeView::SaveResult unchanged = m_tree->SaveToFile(path(QStringLiteral("tale.bmk")));
    QVERIFY(!unchanged.written);
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")), theirs);
    // A change undone is no change.
    m_tree->DeleteNode(m_tree->AddBookmark(nullptr, 5, QStringLiteral("undone")));
    QVERIFY(!m_tree->SaveToFile(path(QStringLiteral("tale.bmk"))).written);
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")), theirs);
}

void TestBookmarkFile::twoReadersKeepEachOthersBookmarks()
{
    writeFile(QStringLiteral("tale.bmk"), SampleFile);
    const QString file = path(QStringLiteral("tale.bmk"));
    // A second tree on the same file stands in for another reader.
    TLexoraTreeView other;
    m_tree->LoadFromFile(file);
    other.LoadFromFile(file);
    // Each reader adds a bookmark, and the other one deletes a chapter; they save in turn.
    other.AddBookmark(other.nodeAt(3), 800, QStringLiteral("theirs"));
    QVERIFY(other.SaveToFile(file).written);
    // nodeAt(0) is CHAPTER 1. Our tree has not seen their entry, because it loaded before they
    // saved.
    m_tree->AddBookmark(m_tree->nodeAt(0), 160, QStringLiteral("mine"));
    const TLexoraTreeView::SaveResult saved = m_tree->SaveToFile(file);
    QVERIFY(saved.written);
    // One entry was in the file but not in our tree, and was kept: their bookmark.
    QCOMPARE(saved.othersKept, 1);
    // Their bookmark joins our tree under CHAPTER 2. Ours comes after CHAPTER 1's earlier
    // children.
    QCOMPARE(describe(), QStringLiteral("0:CHAPTER 1:152|1:Duel at dawn:231|2:Second look:240|1:mine:160|"
                                        "0:CHAPTER 2:780|1:theirs:800"));
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")), SampleFile.left(SampleFile.indexOf("CHAPTER 2")) +
                                                      "\tmine\r\n160\r\nCHAPTER 2\r\n780\r\n"
                                                      "\ttheirs\r\n800\r\n");
    // Our own deletion stays ours; the other reader's next save takes ours in.
    other.DeleteNode(other.nodeAt(0));
    const TLexoraTreeView::SaveResult theirs = other.SaveToFile(file);
    QCOMPARE(theirs.othersKept, 1);
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk")),
             QByteArray("CHAPTER 2\r\n780\r\n\ttheirs\r\n800\r\nmine\r\n160\r\n"));
    // Nothing more came in since: a save of ours writes only when our tree changes.
    QVERIFY(!m_tree->SaveToFile(file).written);
}

void TestBookmarkFile::aTreeBuiltFromTheTextThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // The folders named in this path do not exist.
    QTest::newRow("in a folder that is not there") << "no/such/tale.bmk"
                                                   << "No such file or directory";
    // dangling.bmk is a link to nowhere.bmk, which is never created.
    QTest::newRow("through a link that leads nowhere")
        << "dangling.bmk"
        << "which does not exist; Lexora Reader creates no file";
}

void TestBookmarkFile::aTreeBuiltFromTheTextThatCannotBeWritten()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // The link is made in both rows, though only the second row saves through it.
    QVERIFY(QFile::link(path(QStringLiteral("nowhere.bmk")), path(QStringLiteral("dangling.bmk"))));
    writeFile(QStringLiteral("tale.txt"), "Legal *END* x\nnext\nTitle\nCHAPTER I\nOne.\nCHAPTER II\nTwo.\n");
    TLexoraMemo memo;
    memo.FileName = path(QStringLiteral("tale.txt"));
    QVERIFY(BookFixture::loadBook(memo));
    // The nodes come from the book's text, and builtFromText marks the tree as built that way for
    // this path.
    BookFixture::addChapterNodes(m_tree.get(), &memo);
    m_tree->builtFromText(path(name));
    // Not the user's work: nothing is thrown, the result says why.
    const TLexoraTreeView::SaveResult saved = m_tree->SaveToFile(path(name));
    QVERIFY(!saved.written);
    // A tree built only from the text fails quietly: notWritten carries the reason, and nothing is
    // thrown.
    QVERIFY2(saved.notWritten.contains(reason), qPrintable(saved.notWritten));
    // No target file may appear through the dangling link.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("nowhere.bmk"))));
    // Once the user has added to it, the failure is theirs to see.
    m_tree->AddBookmark(nullptr, 3, QStringLiteral("mine"));
    QVERIFY(messageOf([&] {
                m_tree->SaveToFile(path(name));
            }).startsWith(QStringLiteral("Cannot create file ") + path(name)));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("nowhere.bmk"))));
    QVERIFY(QFileInfo(path(QStringLiteral("dangling.bmk"))).isSymLink());
}

void TestBookmarkFile::linkOfOurOwnIsWrittenThroughAndKept()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("kept")));
    writeFile(QStringLiteral("kept/tale.bmk"), SampleFile);
    // The link target is relative, so it resolves against the folder that holds the link.
    QVERIFY(QFile::link(QStringLiteral("kept/tale.bmk"), path(QStringLiteral("tale.bmk"))));
    m_tree->LoadFromFile(path(QStringLiteral("tale.bmk")));
    QCOMPARE(describe(), SampleEntries);
    m_tree->AddBookmark(nullptr, 999, QStringLiteral("mine"));
    QVERIFY(m_tree->SaveToFile(path(QStringLiteral("tale.bmk"))).written);
    // Writing through the link must leave tale.bmk a link, not replace it with a plain file.
    QVERIFY(QFileInfo(path(QStringLiteral("tale.bmk"))).isSymLink());
    QCOMPARE(bytesOf(QStringLiteral("kept/tale.bmk")), SampleFile + "mine\r\n999\r\n");
    // The temporary file was made beside the file written, and is gone.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
             QStringList{QStringLiteral("tale.bmk")});
    QCOMPARE(QDir(path(QStringLiteral("kept"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("tale.bmk")});
}

void TestBookmarkFile::damagedFileBehindALinkIsCopied()
{
    const QByteArray damaged = "A\r\n1\r\n\t\t\tB\r\n2\r\n";
    // The real file behind the link holds an entry three levels too deep.
    writeFile(QStringLiteral("victim.bmk"), damaged);
    QVERIFY(QFile::link(QStringLiteral("victim.bmk"), path(QStringLiteral("tale.bmk"))));
    QCOMPARE(messageOf([&] { m_tree->LoadFromFile(path(QStringLiteral("tale.bmk"))); }),
             QStringLiteral("TreeView Error"));
    m_tree->AddBookmark(nullptr, 7, QStringLiteral("Z"));
    QVERIFY(m_tree->SaveToFile(path(QStringLiteral("tale.bmk"))).written);
    // The backup is a file of its own holding the old bytes; the link still leads where it did.
    QVERIFY(!QFileInfo(path(QStringLiteral("tale.bmk.bak"))).isSymLink());
    QCOMPARE(bytesOf(QStringLiteral("tale.bmk.bak")), damaged);
    QVERIFY(QFileInfo(path(QStringLiteral("tale.bmk"))).isSymLink());
    // The new contents are written through the link into the file it leads to.
    QCOMPARE(bytesOf(QStringLiteral("victim.bmk")), QByteArray("A\r\n1\r\nZ\r\n7\r\n"));
}

void TestBookmarkFile::linkOfAnotherUserIsNeverFollowed()
{
    // Handing a link to another user with lchown needs the superuser, so the test is skipped
    // otherwise.
    if (::geteuid() != 0)
        QSKIP("only the superuser can give a link to another user");
    const QByteArray victim = "not a bookmark file, and not ours to replace\n";
    writeFile(QStringLiteral("victim"), victim);
    const QString link = path(QStringLiteral("tale.bmk"));
    QVERIFY(QFile::link(QStringLiteral("victim"), link));
    // lchown changes the owner of the link itself; the file it points to keeps its owner.
    QVERIFY(::lchown(QFile::encodeName(link).constData(), 65534, 65534) == 0);
    QCOMPARE(messageOf([&] { m_tree->LoadFromFile(link); }),
             QStringLiteral("Cannot open file ") + link +
                 QStringLiteral(": it is a symbolic link owned by another user, which Lexora Reader does not "
                                "follow"));
    // Unchanged, nothing is written; changed, the save is refused and says why.
    QVERIFY(!m_tree->SaveToFile(link).written);
    m_tree->AddBookmark(nullptr, 7, QStringLiteral("Z"));
    QVERIFY(messageOf([&] { m_tree->SaveToFile(link); })
                .startsWith(QStringLiteral("Cannot create file ") + link +
                            QStringLiteral(": it is a symbolic link owned by another user")));
    // The file behind the link keeps its bytes, and the link is still in place.
    QCOMPARE(bytesOf(QStringLiteral("victim")), victim);
    QVERIFY(QFileInfo(link).isSymLink());
    // Only the two files the test made remain: the target file and the link.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);
}

// QTEST_MAIN starts a full QApplication, which the tree-view widgets need.
QTEST_MAIN(TestBookmarkFile)
#include "tst_bookmarkfile.moc"
