// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

class QWidget;

// The one place where failures end: every command and event handler runs through run(), which
// catches what the handler throws and shows it in the error box, so the handler's remaining steps
// are skipped and Qt never sees an exception.
namespace ErrorBoundary {

// Runs handler; returns false when it failed (after the error box was shown). A LexoraError shows
// its message, running out of memory "Not enough memory to finish this command", any other standard
// exception its text.
bool run(QWidget *parent, const std::function<void()> &handler);

// Shows the error box: the message with a full stop added when it lacks one, caption
// "Lexora Reader", an error icon and an OK button.
void showError(QWidget *parent, const QString &message);

// The message as the error box shows it.
QString boxText(const QString &message);

// Tests take the messages instead of a modal box; pass an empty function to restore the box.
using Reporter = std::function<void(const QString &text)>;
void setReporterForTesting(Reporter reporter);

// Wraps a handler for a signal connection.
template <typename Receiver, typename Handler> auto guarded(Receiver *receiver, Handler handler)
{
    return [receiver, handler]() { run(receiver, [&] { (receiver->*handler)(); }); };
}

} // namespace ErrorBoundary
