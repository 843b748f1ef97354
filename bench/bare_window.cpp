// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of bench_peer: what Qt 6 Widgets alone takes to show a window like the reader's first
// one, written as a plain Qt program would write it. A menu bar with the reader's four menus, a
// text editor holding the file named on the command line beside a tree of one node, and a status
// bar, at the reader's first place and size. Links nothing but Qt Widgets.
//
// Usage: bare_window FILE
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    for (const QString &title : {QStringLiteral("&File"), QStringLiteral("&Agent"), QStringLiteral("&View"),
                                 QStringLiteral("&Help")}) {
        QMenu *menu = window.menuBar()->addMenu(title);
        for (int i = 1; i <= 8; ++i)
            menu->addAction(QStringLiteral("Command %1").arg(i));
    }
    auto *splitter = new QSplitter(Qt::Horizontal);
    auto *editor = new QPlainTextEdit;
    editor->setReadOnly(true);
    editor->setPlainText(QString::fromUtf8(file.readAll()));
    splitter->addWidget(editor);
    auto *tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Chapter 1")}));
    splitter->addWidget(tree);
    splitter->setSizes({450, 345});
    window.setCentralWidget(splitter);
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.move(41, 69);
    window.resize(812, 554 + window.menuBar()->sizeHint().height());
    window.show();
    return app.exec();
}
