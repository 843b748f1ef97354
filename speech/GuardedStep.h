// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/agent/base/AgentLog.h"

#include <exception>

// A step of a reading command that may fail without stopping the command: the character's
// animations are a courtesy, the speech is not. Its failure goes to the agent's log only.
namespace GuardedStep {

template <typename Step> void run(Step step)
{
    try {
        step();
    } catch (const std::exception &e) {
        qCDebug(lcAgent) << "guarded step failed:" << e.what();
    }
}

} // namespace GuardedStep
