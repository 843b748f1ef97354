// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/agent/base/AgentLog.h"

// Defines the agent log category, showing warnings and worse by default.
Q_LOGGING_CATEGORY(lcAgent, "lexora.agent", QtWarningMsg)
