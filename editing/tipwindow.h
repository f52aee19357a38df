#pragma once

// The "Tip" window that the edit dialogs show once before they open a lookup item dialog for a
// value that is not in its list yet.

#include <QString>

class QWidget;

// The text the edit dialogs show.
QString LookupTipText();

// Shows the tip modally, centred over the owner ("fmShowHint"). True when closed with its button;
// only then dontShowAgain (when given) receives the state of "Don't show this message again".
bool ShowTipWindow(QWidget* owner, const QString& text, bool* dontShowAgain);
