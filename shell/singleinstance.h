#pragma once

// Only one copy of the program runs per user. The first copy listens on a local socket whose
// name is private to the user; a second start connects, asks the first to come to the front and
// ends. Its command line is not passed on.

#include <QObject>
#include <QString>

class QLocalServer;

class TInstanceChecker final : public QObject
{
    Q_OBJECT

public:
    explicit TInstanceChecker(QObject* parent = nullptr);
    ~TInstanceChecker() override;

    // True when no other copy answers on name: this copy then listens (a stale socket of a
    // crashed copy is removed). When listening fails the program starts anyway.
    bool IsFirstInstance(const QString& name);
    // Asks the running copy to restore its window and come to the front; false when none answers.
    static bool ActivateRunningInstance(const QString& name);
    // The socket name for name: a path in the user's runtime folder when there is one.
    static QString SocketName(const QString& name);

signals:
    // Another start asked this copy to show itself.
    void ActivationRequested();

private:
    QLocalServer* m_server = nullptr;
};
