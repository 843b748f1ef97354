// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/BookText.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Plain string versions of the book's text rules, written as the rules read, that the tests and the
// fuzz harness hold the program's store-based versions against. The program itself never holds a
// book as one QString.
namespace BookTextReference {

// Removes the first logical line with its break (the whole text when it has none).
inline void removeFirstLine(QString &text)
{
    const qsizetype br = text.indexOf(BookText::LineBreakChar);
    text.remove(0, br < 0 ? text.size() : br + 1);
}

// Whether a line is today's START (or END) line: stars, then START OF THE / THIS PROJECT GUTENBERG,
// in any letter case (of the ASCII letters) and with any blanks between the words.
inline bool isMarkerLine(QString line, const QString &word)
{
    for (QChar &c : line) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    static const QString pattern =
        QStringLiteral("^[ \\t\u00a0]*\\*+[ \\t\u00a0]*%1[ \\t\u00a0]+OF[ \\t\u00a0]+"
                       "TH(E|IS)[ \\t\u00a0]+PROJECT[ \\t\u00a0]+GUTENBERG(?!\\p{L})");
    return QRegularExpression(pattern.arg(word)).match(line).hasMatch();
}

// The cut of an e-text of today's layout, on its lines: from the line after the first START line
// that begins before limit (and after its run-on line, when the START line is left open and the next
// line closes with a star) to the first END line after it. False when there is no START line.
inline bool cutToBody(QString &text, qsizetype limit)
{
    const QStringList lines = text.split(BookText::LineBreakChar);
    static const QRegularExpression closing(QStringLiteral("\\*[ \\t\u00a0]*\\z"));
    const auto closes = [](const QString &line) { return closing.match(line).hasMatch(); };
    qsizetype at = 0;
    for (qsizetype i = 0; i < lines.size() && at < limit; at += lines.at(i).size() + 1, ++i) {
        if (!isMarkerLine(lines.at(i), QStringLiteral("START")))
            continue;
        qsizetype first = i + 1;
        if (!closes(lines.at(i)) && first < lines.size() && closes(lines.at(first)))
            ++first;
        qsizetype begin = 0;
        for (qsizetype k = 0; k < first; ++k)
            begin += lines.at(k).size() + 1;
        qsizetype end = begin;
        for (qsizetype k = first; k < lines.size(); end += lines.at(k).size() + 1, ++k) {
            if (isMarkerLine(lines.at(k), QStringLiteral("END")))
                break;
        }
        begin = qMin(begin, text.size());
        text = text.mid(begin, qMin(end, text.size()) - begin);
        return true;
    }
    return false;
}

// The legal header cut on a string (see BookText::cutHeader): the characters from position 1
// through the first "*" of the first "*END*" found from position 1, then the first two lines of what
// remains; the cut to the body of today's layout when its START line comes first. False, the text
// whole, with neither.
inline bool cutHeader(QString &text)
{
    const int a = BookText::find(text, QStringLiteral("*END*"), 1, int(text.size()) - 1);
    if (cutToBody(text, a < 0 ? text.size() : a))
        return true;
    if (a < 0)
        return false;
    text.remove(1, a);
    removeFirstLine(text);
    removeFirstLine(text);
    return true;
}

// A book file's text decoded as a string (BookText::decode over its bytes), for files the test knows
// to be readable texts: an unreadable file gives an empty text.
inline QString readFile(const QString &path, TextEncoding::Encoding *encoding = nullptr)
{
    QFile file(path);
    return BookText::decode(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), encoding);
}

} // namespace BookTextReference
