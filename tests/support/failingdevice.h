#pragma once

#include <QByteArray>
#include <QIODevice>

namespace testsupport {

// A write-only device that takes the first `capacity` bytes and then fails every write,
// so that write errors can be tested without filling a disk.
class FailingDevice final : public QIODevice
{
public:
    explicit FailingDevice(qint64 capacity, QObject* parent = nullptr);

    // Opens for writing; convenience for open(QIODevice::WriteOnly).
    bool openForWriting();

    const QByteArray& written() const { return m_written; }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    qint64 m_capacity;
    QByteArray m_written;
    bool m_failed = false;
};

} // namespace testsupport
