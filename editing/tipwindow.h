#pragma once

#include <QString>

class QWidget;

bool ShowTipWindow(QWidget* owner, const QString& text, bool* dontShowAgain);
