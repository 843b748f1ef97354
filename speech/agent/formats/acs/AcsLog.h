// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Diagnostics of the version 2 character file reader: what it repaired or left out of a damaged
// file that it could still use.
Q_DECLARE_LOGGING_CATEGORY(lcAcs)
