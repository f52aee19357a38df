#pragma once

// An XSLT 1.0 stylesheet applied to collection documents. Stylesheets and everything they load
// are read without network access or external entities, and a transformation may neither
// write files, create folders nor use the network. Every transformation runs within a time
// limit and a memory ceiling, so that a runaway template (the user's own or downloaded) is
// stopped with an error instead of freezing the program.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <libxml/tree.h>

#include <atomic>
#include <map>
#include <memory>

struct _xsltStylesheet;

class TXslTransform final
{
public:
    // The details panel's limits; exports and printing set longer ones.
    static constexpr int kDefaultTimeLimitMs = 10000;
    static constexpr qint64 kDefaultMemoryLimit = qint64(512) << 20;
    static constexpr int kListTimeLimitMs = 10 * 60 * 1000;
    static constexpr qint64 kListMemoryLimit = qint64(2) << 30;
    enum class TStop { None, TimeLimit, MemoryLimit, Cancelled };

    TXslTransform();
    ~TXslTransform();

    TXslTransform(const TXslTransform&) = delete;
    TXslTransform& operator=(const TXslTransform&) = delete;

    // False with *error set when the file is missing or is no valid stylesheet.
    bool SetStylesheet(const QString& path, QString* error = nullptr);
    void ClearStylesheet();
    bool HasStylesheet() const { return m_style != nullptr; }
    // Uses the compiled stylesheet of source, with its parameters and limits, without compiling
    // it again; source keeps it and must outlive this use. Several transforms may apply one
    // stylesheet at once, each on its own thread.
    void ShareStylesheet(const TXslTransform& source);
    QString StylesheetPath() const { return m_path; }

    void ClearParameters() { m_params.clear(); }
    // Text values are passed as strings, whatever quotes they hold.
    void SetParameter(const QString& name, const QString& value);
    void SetParameter(const QString& name, double value);
    void SetParameter(const QString& name, bool value);

    // Limits of each later Apply: wall-clock milliseconds and bytes the libraries may hold
    // beyond what they held when it started (0 for either: no limit).
    void SetLimits(int timeLimitMs, qint64 memoryLimit);
    int TimeLimitMs() const { return m_timeLimitMs; }
    qint64 MemoryLimit() const { return m_memoryLimit; }
    // Stops a running Apply as soon as it can; safe to call from another thread (a Cancel
    // button while the transformation runs in a worker thread). The next Apply clears it.
    void Cancel() { m_cancel = true; }

    // Applies the stylesheet; the result is kept until the next call. False with *error set
    // on a transformation error or when a limit stopped it (LastStop tells which).
    bool Apply(xmlDocPtr doc, QString* error = nullptr);
    TStop LastStop() const { return m_lastStop; }
    QString ResultString() const;
    QByteArray ResultBytes() const { return m_result; }
    bool SaveResult(const QString& path, QString* error = nullptr) const;
    // Texts of xsl:message and warnings of the last load or transformation.
    QStringList Messages() const { return m_messages; }

private:
    class TWatchdog;
    struct Param
    {
        QByteArray value;
        bool quoted;
    };

    _xsltStylesheet* m_style = nullptr;
    bool m_ownsStyle = true;
    QString m_path;
    std::map<QByteArray, Param> m_params;
    QByteArray m_result;
    QString m_encoding;
    QStringList m_messages;
    int m_timeLimitMs = kDefaultTimeLimitMs;
    qint64 m_memoryLimit = kDefaultMemoryLimit;
    std::atomic<bool> m_cancel {false};
    TStop m_lastStop = TStop::None;
    std::unique_ptr<TWatchdog> m_watchdog; // started with the first Apply
};

// The page shown when a details template cannot be used.
QString StylesheetErrorPage(const QString& path);
// The page shown when applying a template failed or was stopped; error is Apply's text.
QString TransformErrorPage(const QString& path, const QString& error);
