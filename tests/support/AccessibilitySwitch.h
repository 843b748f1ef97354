// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <dlfcn.h>

// Qt passes accessibility events on only while a screen reader listens, which the platform's
// accessibility says. The offscreen platform has the default one, which nothing ever switches on;
// Qt's own tests switch it on through private headers that a Qt install need not have, so its two
// exported entry points are called here instead. False when that cannot be done: the events are
// then not seen.
inline bool switchOnAccessibility()
{
    using Accessibility = void *(*)(const void *integration);
    using SetActive = void (*)(void *accessibility, bool active);
    const auto accessibility =
        reinterpret_cast<Accessibility>(dlsym(RTLD_DEFAULT, "_ZNK20QPlatformIntegration13accessibilityEv"));
    const auto setActive =
        reinterpret_cast<SetActive>(dlsym(RTLD_DEFAULT, "_ZN22QPlatformAccessibility9setActiveEb"));
    if (!accessibility || !setActive)
        return false;
    if (void *platform = accessibility(nullptr))
        setActive(platform, true);
    return QAccessible::isActive();
}
