// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/LexoraError.h"

// Raised when a character file of the old agent platform cannot be used: it is damaged, or it is
// one of the platform's other kinds of file that we do not read. The message names the file and
// says what is wrong with it, for the error box.
class AcsFormatError : public LexoraError
{
public:
    using LexoraError::LexoraError;
};
