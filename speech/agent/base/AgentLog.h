// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Diagnostics of the speaking-character component (speech engine, audio, character files).
Q_DECLARE_LOGGING_CATEGORY(lcAgent)
