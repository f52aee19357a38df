#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// Builds collection file bytes by hand, value by value, independently of the program's writer,
// so that tests can check the writer against it and hand-make old or damaged files.
class TaggedFileBuilder
{
public:
    // Shortest tag for the value unless forceWidth (1, 2, 4 or 8 bytes) asks for a wider one;
    // 8 bytes is the 64-bit tag 0x13.
    TaggedFileBuilder& integer(qint64 value, int forceWidth = 0);
    TaggedFileBuilder& boolean(bool value);
    // 0x05 and the extended-precision value of units / 10000.
    TaggedFileBuilder& money(qint64 units);
    TaggedFileBuilder& date(double value);
    TaggedFileBuilder& listBegin();
    TaggedFileBuilder& listEnd();
    // ASCII as 0x06 (up to 255 bytes) or 0x0C, anything else as 0x14 and UTF-8.
    TaggedFileBuilder& taggedString(const QString& text);
    // 0x06 or 0x0C with the given 8-bit bytes.
    TaggedFileBuilder& taggedBytes(const QByteArray& bytes);
    // 0x12, character count and UTF-16LE.
    TaggedFileBuilder& wideString(const QString& text);
    // 4-byte length and UTF-8, as files from version 140 on store strings.
    TaggedFileBuilder& storedString(const QString& text);
    TaggedFileBuilder& storedBytes(const QByteArray& bytes);
    // A tagged string scrambled as in files before version 140; the text is stored in Latin-1
    // when it fits, else in UTF-8.
    TaggedFileBuilder& scrambledString(const QString& text, int fileVersion);
    TaggedFileBuilder& scrambledBytes(const QByteArray& bytes, int fileVersion);
    TaggedFileBuilder& raw(const QByteArray& bytes);

    QByteArray bytes() const { return m_bytes; }

    // The extended-precision bytes (without tag) of units / 10000, correctly rounded.
    static QByteArray extended(qint64 units);

private:
    void little(quint64 value, int size);

    QByteArray m_bytes;
};

} // namespace testsupport
