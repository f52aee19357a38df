#pragma once

// An XSLT 1.0 stylesheet applied to collection documents. Stylesheets and everything they load
// are read without network access or external entities, and a transformation may neither
// write files, create folders nor use the network.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <libxml/tree.h>

#include <map>

struct _xsltStylesheet;

class TXslTransform final
{
public:
    TXslTransform();
    ~TXslTransform();

    TXslTransform(const TXslTransform&) = delete;
    TXslTransform& operator=(const TXslTransform&) = delete;

    // False with *error set when the file is missing or is no valid stylesheet.
    bool SetStylesheet(const QString& path, QString* error = nullptr);
    void ClearStylesheet();
    bool HasStylesheet() const { return m_style != nullptr; }
    QString StylesheetPath() const { return m_path; }

    void ClearParameters() { m_params.clear(); }
    // Text values are passed as strings, whatever quotes they hold.
    void SetParameter(const QString& name, const QString& value);
    void SetParameter(const QString& name, double value);
    void SetParameter(const QString& name, bool value);

    // Applies the stylesheet; the result is kept until the next call. False with *error set
    // on a transformation error.
    bool Apply(xmlDocPtr doc, QString* error = nullptr);
    QString ResultString() const;
    QByteArray ResultBytes() const { return m_result; }
    bool SaveResult(const QString& path, QString* error = nullptr) const;
    // Texts of xsl:message and warnings of the last load or transformation.
    QStringList Messages() const { return m_messages; }

private:
    struct Param
    {
        QByteArray value;
        bool quoted;
    };

    _xsltStylesheet* m_style = nullptr;
    QString m_path;
    std::map<QByteArray, Param> m_params;
    QByteArray m_result;
    QString m_encoding;
    QStringList m_messages;
};

// The page shown when a details template cannot be used.
QString StylesheetErrorPage(const QString& path);
