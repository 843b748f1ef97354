// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DeferredIconStyle.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QStyleOption>
#include <QWidget>

namespace {

// Asks the style for the icon the first time anything needs more of it than that it exists.
class DeferredStandardIcon : public QIconEngine
{
public:
    // Keeps only what a later request to the style needs; the layout direction is fixed here, so
    // the icon keeps the direction of the moment it was asked for.
    DeferredStandardIcon(const QStyle *style, QStyle::StandardPixmap which, Qt::LayoutDirection direction)
        : m_style(style), m_which(which), m_direction(direction)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Centred in the rect, as a QIcon paints by default.
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The scale is passed on as the pixmap's device pixel ratio, so high-density screens get a
        // sharp image.
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
    // The copy carries m_made and m_icon, so a clone taken after first use does not ask the style
    // again; one taken before asks on its own.
    QIconEngine *clone() const override { return new DeferredStandardIcon(*this); }

private:
    // The first caller of any kind makes the icon; m_made is set even if the style returns an
    // empty icon, so an empty one is not asked for again.
    const QIcon &icon()
    {
        if (!m_made) {
            m_made = true;
            QStyleOption option;
            option.direction = m_direction;
            m_icon = m_style->standardIcon(m_which, &option);
        }
        return m_icon;
    }

    const QStyle *m_style;
    QStyle::StandardPixmap m_which;
    Qt::LayoutDirection m_direction;
    bool m_made = false;
    QIcon m_icon;
};

} // namespace

QIcon DeferredIconStyle::standardIcon(StandardPixmap which, const QStyleOption *option,
                                      const QWidget *widget) const
{
    // Only the two extension-button icons are deferred; every other icon comes from the proxy as
    // usual.
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton) {
        // Same order of precedence as a style's own: the option's direction, then the widget's,
        // then the application's.
        const Qt::LayoutDirection direction =
            option ? option->direction
                   : (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection());
        // The base style, not this proxy, is asked later: asking the proxy would hand back another
        // deferred icon and never reach a real one.
        return QIcon(new DeferredStandardIcon(baseStyle(), which, direction));
    }
    return QProxyStyle::standardIcon(which, option, widget);
}
