// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class TLexoraMemo;

// The book view draws its own text, so Qt knows nothing of it that a screen reader could ask for.
// These give the view an accessible interface of a read-only multi-line text with a caret, as a
// read-only text edit would have, and tell assistive technology when its caret, selection or text
// change. The text handed out is copied from the book a piece at a time, never the whole book unless
// a tool asks for all of it.

// Makes TLexoraMemo known to QAccessible; the later calls do nothing.
void installLexoraMemoAccessibility();

namespace LexoraMemoAccessibility {
// Forwards the view's caret, selection and text changes to assistive technology while one listens,
// once they have settled (when control is back in the event loop) and only those that changed.
// Call once a view: a second call would send every change twice.
void watch(TLexoraMemo *view);
} // namespace LexoraMemoAccessibility
