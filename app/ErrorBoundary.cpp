// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ErrorBoundary.h"

#include "common/LexoraError.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace ErrorBoundary {

namespace {
Reporter &testReporter()
{
    static Reporter reporter;
    return reporter;
}
} // namespace

QString boxText(const QString &message)
{
    if (message.endsWith(QLatin1Char('.')))
        return message;
    return message + QLatin1Char('.');
}

void showError(QWidget *parent, const QString &message)
{
    const QString text = boxText(message);
    if (testReporter()) {
        testReporter()(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Lexora Reader"), text, QMessageBox::Ok, parent);
    box.exec();
}

bool run(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const LexoraError &e) {
        showError(parent, e.message());
    } catch (const std::bad_alloc &) {
        // What could not be done and why; what() would only say "std::bad_alloc". The places that
        // know more (opening a book) say so with a LexoraError of their own.
        showError(parent,
                  QCoreApplication::translate("ErrorBoundary", "Not enough memory to finish this command"));
    } catch (const std::exception &e) {
        showError(parent, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void setReporterForTesting(Reporter reporter)
{
    testReporter() = std::move(reporter);
}

} // namespace ErrorBoundary
