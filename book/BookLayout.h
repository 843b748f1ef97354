// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "book/TextStore.h"

#include <QCache>
#include <QFont>
#include <QTextLayout>
#include <QTextOption>
#include <vector>

// How the book's text falls into lines on the screen, computed only for the blocks asked for. A
// block is what one QTextLayout lays out: a logical line, or with flowing paragraphs a run of lines
// that belong to one paragraph, whose inner line breaks show as spaces. Laid-out blocks are kept in
// a cache bounded by the characters they hold, so the cost follows what is looked at, not the book.
class BookLayout
{
public:
    // How the page is set: the room left free at either side of the text, the distance from one
    // line to the next in lines of the font, and the longest line in average characters of the
    // font (0: as wide as the page), which keeps a wide page's text column readable and centred.
    // As made, the text fills the page at the font's own spacing.
    struct PageStyle {
        int margin = 0;
        qreal lineSpacing = 1.0;
        int maxLineChars = 0;

        // What the reader starts with: an e-reader's page.
        static PageStyle comfortable() { return {24, 1.3, 72}; }

        static constexpr int MaxMargin = 400;
        static constexpr qreal MinLineSpacing = 1.0;
        static constexpr qreal MaxLineSpacing = 2.0;
        static constexpr int MinLineChars = 20;
        static constexpr int MaxLineChars = 1000;
        // The same style with every value brought within its range (a line length below the
        // least means no limit).
        PageStyle bounded() const;
        bool operator==(const PageStyle &o) const
        {
            return margin == o.margin && qFuzzyCompare(lineSpacing, o.lineSpacing) &&
                   maxLineChars == o.maxLineChars;
        }
    };

    // Where the text column stands on a page pageWidth wide, edge being the room the view keeps
    // at either side for itself: centred, within the margins, and no wider than the style's longest
    // line in the font. A page too narrow for its margins gives the text what there is.
    struct Column {
        qreal left = 0;
        qreal width = 1;
    };
    static Column column(qreal pageWidth, qreal edge, const PageStyle &style, const QFont &font);

    // Where the blocks start, for a store. A block is a paragraph (a logical line, or with flowing
    // paragraphs a run of joined lines) or, for a paragraph longer than MaxBlockChars, each piece
    // of it. Only what differs from "a block is a line" is kept: the lines that join the line
    // before and the starts of the pieces. A book of tens of millions of short lines thus costs
    // nothing here, and the joins of a book of long paragraphs one number per joined line.
    class BlockIndex
    {
    public:
        // Reads every line of the store once or twice; safe on any thread while the store does not
        // change. The index holds line numbers and positions, so it stays valid when the store is
        // moved.
        static BlockIndex build(const TextStore &store, bool flowing);

        bool isFlowing() const { return m_flowing; }
        int blockCount(const TextStore &store) const;
        int blockAt(const TextStore &store, qsizetype position) const;
        qsizetype blockStart(const TextStore &store, int block) const;
        // How many numbers the index holds (four bytes each).
        qsizetype heldNumbers() const
        {
            return qsizetype(m_joined.size()) + qsizetype(m_pieces.size()) + qsizetype(m_pieceBlocks.size());
        }

    private:
        // Paragraph p's first line, and the paragraph a line belongs to.
        qsizetype firstLine(qsizetype paragraph) const;
        qsizetype paragraphOf(qsizetype line) const;

        bool m_flowing = false;
        std::vector<qint32> m_joined;      // lines that continue the paragraph of the line before
        std::vector<qint32> m_pieces;      // positions where a block starts inside a paragraph
        std::vector<qint32> m_pieceBlocks; // the block that each of those starts
    };

    // Characters of laid-out text kept at most (a block larger than this is still kept alone).
    static constexpr qsizetype CacheChars = qsizetype(64) * 1024;
    // A line longer than this is laid out as several blocks, broken every so many characters: the
    // layout of one block grows with its length, and a file that is one line of tens of megabytes
    // would otherwise take gigabytes and minutes to show.
    static constexpr qsizetype MaxBlockChars = qsizetype(16) * 1024;

    // The store is not owned; setStore must be called again after it changes. Without an index,
    // one is built here (see BlockIndex::build); a large book's is better built off this thread.
    void setStore(const TextStore *store);
    void setStore(const TextStore *store, BlockIndex index);
    void setFont(const QFont &font);
    const QFont &font() const { return m_font; }
    // The width lines are broken to, in pixels.
    void setWidth(qreal width);
    qreal width() const { return m_width; }
    // The page the text is set on: lines are broken to the column the style leaves on it, which
    // follows the font and the style as they change. columnLeft() is where lines start.
    void setPage(qreal pageWidth, qreal edge);
    qreal columnLeft() const { return m_columnLeft; }
    void setPageStyle(const PageStyle &style);
    const PageStyle &pageStyle() const { return m_style; }
    void setWrapMode(QTextOption::WrapMode wrap);
    QTextOption::WrapMode wrapMode() const { return m_wrap; }
    void setFlowing(bool flowing);
    // The same with the index already built for the present store and that rule.
    void setFlowing(bool flowing, BlockIndex index);
    bool isFlowing() const { return m_flowing; }

    int blockCount() const;
    int blockAt(qsizetype position) const;
    // The block's first position, and the position just past its last character (its line break
    // or the text's end).
    qsizetype blockStart(int block) const;
    qsizetype blockEnd(int block) const;

    // The block laid out with its first line at y = 0; owned by the cache, valid until the next
    // call that lays out or changes anything.
    const QTextLayout *layout(int block);
    int lineCount(int block) { return layout(block)->lineCount(); }
    // The height of every screen line: the font's times the line spacing. The room the spacing
    // adds stands above each line, so that a block is as high as its lines and a line's own
    // y() and height() are its glyphs'.
    qreal lineHeight() const;

    // A justified line whose spaces would each have to grow by more than this many spaces is left
    // ragged instead: without hyphenation, a long word that does not fit would leave gaping holes.
    static constexpr qreal MaxJustifyGrowth = 2.0;

    int cachedBlocks() const { return int(m_cache.count()); }
    qsizetype cachedChars() const { return m_cache.totalCost(); }

    // The lines that join the line before when paragraphs flow, in ascending order: a line joins
    // the one before it when both hold text, it does not start with white space and the one
    // before is as long as the book's ordinary full lines (so verse, headings, tables and the last
    // line of a paragraph keep their breaks).
    static std::vector<qint32> flowingJoins(const TextStore &store);

private:
    void invalidate();
    void placeColumn();

    const TextStore *m_store = nullptr;
    QFont m_font;
    qreal m_width = 100;
    qreal m_pageWidth = 0; // 0: no page, lines break at m_width as set
    qreal m_edge = 0;
    qreal m_columnLeft = 0;
    PageStyle m_style;
    qreal m_fontLineHeight = 0; // the height of one of the font's lines, as laid out; 0: not yet known
    static qreal fontLineHeight(const QFont &font);
    QTextOption::WrapMode m_wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    bool m_flowing = false;
    BlockIndex m_index;
    QCache<int, QTextLayout> m_cache{CacheChars};
};
