// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting the text from the caret into speech pieces.
#include "app/Lexora.h"

#include "common/LexoraError.h"

#include <QCoreApplication>

QString ReplaceCRBySpace(const QString &text)
{
    QString out = text;
    out.replace(QChar(13), QChar(32));
    return out;
}

void TMainForm::ReadNextPiece()
{
    // Placeholder until speech pieces land.
    if (!Character)
        throw LexoraError(QCoreApplication::translate(
            "TMainForm", "No speaking character is loaded. Choose one with Agent > Select Agent"));
}
