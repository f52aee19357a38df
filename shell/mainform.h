#pragma once

// The main window of the book program.

#include "mainbook.h"

class TfmMain final : public TfmMainBaseBook
{
    Q_OBJECT

public:
    // Creates the window and loads fileToOpen, or the last collection when it is empty.
    // The preferences (Prefs()) must be installed first.
    explicit TfmMain(const QString& fileToOpen = QString(), QWidget* parent = nullptr);
    ~TfmMain() override;

    QString GetCountText(int mode, int count) const override;
    int GetDoubleClickAction() const override;

protected:
    void CreateRoot() override;
    void RegisterCommands(TCommandRegistry& registry) override;
    // The feature libraries of the book program.
    std::vector<std::unique_ptr<ICommandFeature>> CreateFeatures() override;
};
