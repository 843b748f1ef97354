// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where failures end: what the error box says for each kind of failure, and that the
// failing handler's remaining steps are skipped.
#include "app/ErrorBoundary.h"
#include "common/LexoraError.h"

#include <QTest>
#include <new>
#include <stdexcept>

namespace {
// Throws the failure a row names: "lexora:<message>", "bad_alloc", "bad_array_new_length" or
// "runtime_error:<text>".
void fail(const QString &failure)
{
    // Field 1 to the end: everything after the first colon, later colons included. "lexora:Cannot
    // create file /b/tale.bmk" gives "Cannot create file /b/tale.bmk". For "bad_alloc" the result
    // is empty.
    const QString text = failure.section(QLatin1Char(':'), 1);
    if (failure.startsWith(QLatin1String("lexora:")))
        throw LexoraError(text);
    if (failure == QLatin1String("bad_alloc"))
        throw std::bad_alloc();
    if (failure == QLatin1String("bad_array_new_length"))
        throw std::bad_array_new_length();
    // Any other name becomes a runtime_error with the text after the colon.
    throw std::runtime_error(text.toStdString());
}
} // namespace

// The boundary's reporter is replaced by one that records texts, so each test can check the exact
// box text without a box appearing.
class TestErrorBoundary : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void failureShownInTheBox_data();
    void failureShownInTheBox();
    void successShowsNothing();

private:
    // Every text reported during the current test, in order. init empties it.
    QStringList m_shown;
};

void TestErrorBoundary::init()
{
    m_shown.clear();
    ErrorBoundary::setReporterForTesting([this](const QString &text) { m_shown.append(text); });
}

void TestErrorBoundary::cleanup()
{
    // The empty reporter replaces the lambda, so the boundary keeps nothing that refers to this
    // finished test object.
    ErrorBoundary::setReporterForTesting({});
}

void TestErrorBoundary::failureShownInTheBox_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("box");
    QTest::newRow("a message gets its full stop") << "lexora:Cannot create file /b/tale.bmk"
                                                  << "Cannot create file /b/tale.bmk.";
    QTest::newRow("a message with its full stop keeps one") << "lexora:Unable to write to /c/Lexora.ini."
                                                            << "Unable to write to /c/Lexora.ini.";
    // std::bad_array_new_length derives from std::bad_alloc, so both rows expect the same text.
    QTest::newRow("out of memory says what could not be done and why")
        << "bad_alloc"
        << "Not enough memory to finish this command.";
    QTest::newRow("an array too large for memory is out of memory too")
        << "bad_array_new_length"
        << "Not enough memory to finish this command.";
    QTest::newRow("another standard failure shows its text") << "runtime_error:the disk went away"
                                                             << "the disk went away.";
}

void TestErrorBoundary::failureShownInTheBox()
{
    QFETCH(QString, failure);
    QFETCH(QString, box);
    bool afterTheFailure = false;
    // run returns false when the handler throws. afterTheFailure shows that no step after the
    // throw ran.
    const bool succeeded = ErrorBoundary::run(nullptr, [&] {
        fail(failure);
        afterTheFailure = true;
    });
    QVERIFY(!succeeded);
    QVERIFY(!afterTheFailure);
    // Exactly one box per failure, with the row's text.
    QCOMPARE(m_shown, QStringList{box});
}

void TestErrorBoundary::successShowsNothing()
{
    bool ran = false;
    // A handler that returns normally makes run return true and reports nothing.
    QVERIFY(ErrorBoundary::run(nullptr, [&] { ran = true; }));
    QVERIFY(ran);
    QVERIFY(m_shown.isEmpty());
}

QTEST_MAIN(TestErrorBoundary)
#include "tst_errorboundary.moc"
