// SPDX-License-Identifier: GPL-3.0-or-later
// What Delete took out of the contents, put back by undo: subtrees several levels deep, in the
// order they were deleted, where they stood, with what was added since left in its place.
#include "contents/DeletedNodes.h"

#include <QTest>

namespace {

using Node = DeletedNodes::Node;

// A contents tree as text: nodes in pre-order separated by "|", each ">" in front one level
// deeper, then the caption, "@" and the position, "#" and the chapter number (none: a bookmark)
// and "+" when the node is expanded: "A@10#1+|>a1@12|B@50#2".
QVector<Node> parse(const QString &text)
{
    QVector<Node> nodes;
    if (text.isEmpty())
        return nodes;
    for (QString item : text.split(QLatin1Char('|'))) {
        Node node;
        while (item.startsWith(QLatin1Char('>'))) {
            ++node.level;
            item.remove(0, 1);
        }
        if (item.endsWith(QLatin1Char('+'))) {
            node.expanded = true;
            item.chop(1);
        }
        const qsizetype hash = item.indexOf(QLatin1Char('#'));
        if (hash >= 0) {
            node.chapter = qint16(item.mid(hash + 1).toInt());
            item.truncate(hash);
        }
        const qsizetype at = item.indexOf(QLatin1Char('@'));
        node.position = item.mid(at + 1).toInt();
        node.caption = item.left(at);
        nodes.append(node);
    }
    return nodes;
}

QString format(const QVector<Node> &nodes)
{
    QStringList items;
    for (const Node &node : nodes) {
        QString item =
            QString(node.level, QLatin1Char('>')) + node.caption + QStringLiteral("@%1").arg(node.position);
        if (node.chapter >= 0)
            item += QStringLiteral("#%1").arg(node.chapter);
        if (node.expanded)
            item += QLatin1Char('+');
        items.append(item);
    }
    return items.join(QLatin1Char('|'));
}

int indexOf(const QVector<Node> &nodes, const QString &caption)
{
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes.at(i).caption == caption)
            return i;
    }
    return -1;
}

// A node appended as Add BookMark appends it: the last child of the node captioned parent, or the
// last top-level node when parent is empty.
void append(QVector<Node> &nodes, const QString &parent, const QString &caption)
{
    const int p = parent.isEmpty() ? -1 : indexOf(nodes, parent);
    QVERIFY(parent.isEmpty() || p >= 0);
    const int at = p < 0 ? int(nodes.size()) : DeletedNodes::subtreeEnd(nodes, p);
    Node node;
    node.level = p < 0 ? 0 : nodes.at(p).level + 1;
    node.caption = caption;
    node.position = 999;
    nodes.insert(at, node);
}

const QString Book =
    QStringLiteral("Preface@0|A@10#1+|>a1@12+|>>x@13|>>y@14|>a2@15|>a3@16|B@50#2|>b1@55|C@90#3");

} // namespace

class TestDeletedNodes : public QObject
{
    Q_OBJECT

private slots:
    // Steps, separated by spaces: "del:N" deletes the node captioned N, "undo" puts the newest
    // deletion back, "add:P:N" appends N under P ("add::N" at the top level), "cut:N" takes N out
    // without Delete (a change to the tree that Delete did not make).
    void undo_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("left"); // deletions still kept

        QTest::newRow("a leaf goes back between its siblings") << Book << "del:a2 undo" << Book << 0;
        QTest::newRow("a first child goes back first") << Book << "del:a1 undo" << Book << 0;
        QTest::newRow("the last top-level node goes back last") << Book << "del:C undo" << Book << 0;
        QTest::newRow("the first top-level node goes back first") << Book << "del:Preface undo" << Book << 0;
        QTest::newRow("a chapter goes back with its bookmarks, three levels, as they were")
            << Book << "del:A undo" << Book << 0;
        QTest::newRow("deleting takes the whole subtree out") << Book << "del:A"
                                                              << "Preface@0|B@50#2|>b1@55|C@90#3" << 1;
        QTest::newRow("deletions go back newest first")
            << Book << "del:x del:b1 del:Preface undo"
            << "Preface@0|A@10#1+|>a1@12+|>>y@14|>a2@15|>a3@16|B@50#2|C@90#3" << 2;
        QTest::newRow("a child deleted before its parent goes back into the parent put back")
            << Book << "del:y del:a1 del:A undo undo undo" << Book << 0;
        QTest::newRow("two undos of three deletions leave the first one out")
            << Book << "del:y del:a1 del:A undo undo"
            << "Preface@0|A@10#1+|>a1@12+|>>x@13|>a2@15|>a3@16|B@50#2|>b1@55|C@90#3" << 1;
        QTest::newRow("siblings deleted one after another go back in their order")
            << Book << "del:a1 del:a2 del:a3 undo undo undo" << Book << 0;
        QTest::newRow("a bookmark added since stays after the node put back")
            << Book << "del:a2 add:A:new undo"
            << "Preface@0|A@10#1+|>a1@12+|>>x@13|>>y@14|>a2@15|>a3@16|>new@999|B@50#2|>b1@55|C@90#3" << 0;
        QTest::newRow("a last child goes back before a bookmark added since")
            << Book << "del:a3 add:A:new undo"
            << "Preface@0|A@10#1+|>a1@12+|>>x@13|>>y@14|>a2@15|>a3@16|>new@999|B@50#2|>b1@55|C@90#3" << 0;
        QTest::newRow("a top-level node goes back before one added since")
            << Book << "del:C add::new undo" << Book + QStringLiteral("|new@999") << 0;
        QTest::newRow("an only child goes back under its parent") << Book << "del:b1 undo" << Book << 0;
        QTest::newRow("undo with nothing deleted changes nothing") << Book << "undo" << Book << 0;
        QTest::newRow("more undos than deletions stop at the tree as it was")
            << Book << "del:B undo undo undo" << Book << 0;
        QTest::newRow("the last node of a tree goes back into the empty tree")
            << QStringLiteral("Only@5#1") << "del:Only undo" << QStringLiteral("Only@5#1") << 0;
        QTest::newRow("a place that is gone is forgotten, and the tree is left alone")
            << Book << "del:b1 cut:C cut:B undo"
            << "Preface@0|A@10#1+|>a1@12+|>>x@13|>>y@14|>a2@15|>a3@16" << 0;
    }
    void undo()
    {
        QFETCH(QString, tree);
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        QFETCH(int, left);
        QVector<Node> nodes = parse(tree);
        QCOMPARE(format(nodes), tree);
        DeletedNodes deleted;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            const QStringList parts = step.split(QLatin1Char(':'));
            if (parts.at(0) == QLatin1String("del")) {
                const int i = indexOf(nodes, parts.at(1));
                QVERIFY2(i >= 0, qPrintable(step));
                deleted.remove(nodes, i);
            } else if (parts.at(0) == QLatin1String("add")) {
                append(nodes, parts.at(1), parts.at(2));
            } else if (parts.at(0) == QLatin1String("cut")) {
                const int i = indexOf(nodes, parts.at(1));
                nodes.remove(i, DeletedNodes::subtreeEnd(nodes, i) - i);
            } else {
                deleted.undo(nodes);
            }
        }
        QCOMPARE(format(nodes), expected);
        QCOMPARE(deleted.count(), left);
    }

    // The tree that shows the nodes is told where the subtree goes: under which node of the list
    // before it goes back, at which row, with levels counted from the subtree's root.
    void undoSaysWhereTheSubtreeGoes_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<int>("parentIndex");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("subtree");
        QTest::newRow("a top-level chapter") << "B" << -1 << 2 << "B@50#2|>b1@55";
        QTest::newRow("a bookmark under a chapter, with its own") << "a1" << 1 << 0 << "a1@12+|>x@13|>y@14";
        QTest::newRow("a bookmark two levels down") << "y" << 2 << 1 << "y@14";
    }
    void undoSaysWhereTheSubtreeGoes()
    {
        QFETCH(QString, deleted);
        QFETCH(int, parentIndex);
        QFETCH(int, row);
        QFETCH(QString, subtree);
        QVector<Node> nodes = parse(Book);
        DeletedNodes stack;
        stack.remove(nodes, indexOf(nodes, deleted));
        const std::optional<DeletedNodes::Restore> restore = stack.undo(nodes);
        QVERIFY(restore);
        QCOMPARE(restore->parentIndex, parentIndex);
        QCOMPARE(restore->row, row);
        QCOMPARE(format(restore->nodes), subtree);
        QCOMPARE(format(nodes), Book);
    }

    void onlyTheNewestDeletionsAreKept()
    {
        QVector<Node> nodes;
        for (int i = 0; i < DeletedNodes::Limit + 5; ++i)
            append(nodes, QString(), QStringLiteral("n%1").arg(i));
        DeletedNodes deleted;
        while (!nodes.isEmpty())
            deleted.remove(nodes, 0);
        QCOMPARE(deleted.count(), DeletedNodes::Limit);
        while (deleted.undo(nodes)) {
        }
        QCOMPARE(nodes.size(), DeletedNodes::Limit);
        QCOMPARE(nodes.first().caption, QStringLiteral("n5"));
        QCOMPARE(nodes.last().caption, QStringLiteral("n%1").arg(DeletedNodes::Limit + 4));
    }

    void aDeletionOutsideTheListIsNoDeletion()
    {
        QVector<Node> nodes = parse(Book);
        DeletedNodes deleted;
        deleted.remove(nodes, -1);
        deleted.remove(nodes, int(nodes.size()));
        QVERIFY(deleted.isEmpty());
        QCOMPARE(format(nodes), Book);
    }
};

QTEST_GUILESS_MAIN(TestDeletedNodes)
#include "tst_deletednodes.moc"
