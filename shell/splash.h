#pragma once

// The window shown while the main window is being built: the product picture alone, centred on
// the screen, without a frame.

#include <QWidget>

class TfmSplashBase : public QWidget
{
    Q_OBJECT

public:
    explicit TfmSplashBase(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void PaintLogo(class QPainter& painter);
};

class TfmSplash final : public TfmSplashBase
{
    Q_OBJECT

public:
    using TfmSplashBase::TfmSplashBase;

protected:
    void PaintLogo(class QPainter& painter) override;
};
