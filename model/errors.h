#pragma once

#include <QString>

#include <stdexcept>

// Errors of the collection model. The root's load and save turn them into messages.
class EData : public std::runtime_error
{
public:
    explicit EData(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString Message() const { return QString::fromStdString(what()); }
};

// A damaged or truncated collection file.
class EDataRead : public EData
{
public:
    explicit EDataRead(const QString& detail = {})
        : EData(QStringLiteral("Read Error"))
        , m_detail(detail)
    {
    }
    // What exactly was wrong, for logs and the command-line tool; the user sees "Read Error".
    QString Detail() const { return m_detail; }

private:
    QString m_detail;
};

class EDataWrite : public EData
{
public:
    explicit EDataWrite(const QString& message = QStringLiteral("Write Error"))
        : EData(message)
    {
    }
};

class ECreditlistLimit : public EData
{
public:
    ECreditlistLimit()
        : EData(QStringLiteral("Creditlist too big"))
    {
    }
};
