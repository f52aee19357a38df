#include "support/failingdevice.h"

#include <algorithm>

namespace testsupport {

FailingDevice::FailingDevice(qint64 capacity, QObject* parent)
    : QIODevice(parent)
    , m_capacity(capacity)
{ }

bool FailingDevice::openForWriting()
{
    return open(QIODevice::WriteOnly);
}

qint64 FailingDevice::readData(char*, qint64)
{
    return -1;
}

qint64 FailingDevice::writeData(const char* data, qint64 size)
{
    const qint64 room = m_capacity - m_written.size();
    if (room <= 0 && size > 0) {
        m_failed = true;
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
    // A write that crosses the limit is taken in part, as a full disk would.
    const qint64 taken = std::min(room, size);
    m_written.append(data, taken);
    return taken;
}

} // namespace testsupport
