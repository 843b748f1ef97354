// SPDX-License-Identifier: GPL-3.0-or-later
// The voice module's entry point: the program finds it by name once it has loaded the module.
#include "speech/agent/voice/VoiceModule.h"

extern "C" Q_DECL_EXPORT const VoiceModule *lexoraVoiceModule()
{
    return &linkedVoiceModule();
}
