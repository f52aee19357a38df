#pragma once

// The collection XML document: the "bookinfo" document that every HTML view, print and export
// is made from, the XSL table-cell fragments of custom list templates, and reading a book
// back from XML (online lookups hand over their results this way).

#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

#include <memory>

class TBook;
class TColumnFieldRefList;
class TCreditItem;
class TCreditList;
class TDataField;
class TDataItem;
class TDataRefList;
class TLoanInfo;
class TLookupItem;
class TLookupItemRefList;
class TMetaInfo;
class TPartialDate;
class TRootItem;
class TSection;

struct TXmlDocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using TXmlDocPtr = std::unique_ptr<xmlDoc, TXmlDocFree>;

// An empty document (version "1.0").
TXmlDocPtr NewXmlDocument();

// Parses XML without network access, external entities or DTD loading. On failure returns
// null and sets *error to the parser's message.
TXmlDocPtr ParseXml(const QByteArray& data, QString* error = nullptr);
TXmlDocPtr ParseXmlFile(const QString& path, QString* error = nullptr);

// The serialised document, UTF-8, indented.
QByteArray XmlToBytes(xmlDocPtr doc);
// Saves UTF-8 with a byte-order mark, replacing an existing file.
bool SaveXmlToFile(xmlDocPtr doc, const QString& path, QString* error = nullptr);

// Builds the collection document into an empty document: no item, one item, or every item of
// a list in list order. A non-empty stylesheet adds the "xml-stylesheet" instruction.
void BuildXMLDocument(xmlDocPtr doc, const TRootItem& root, const QString& stylesheet = {});
void BuildXMLDocument(xmlDocPtr doc, const TRootItem& root, const TDataItem& item, const QString& stylesheet = {});
void BuildXMLDocument(xmlDocPtr doc, const TRootItem& root, const TDataRefList& list,
                      const QString& stylesheet = {});
// The root element with the metadata block; answers the (empty) list element, so that a
// caller can append the items itself with progress.
xmlNodePtr WriteXMLHeader(xmlDocPtr doc, const TRootItem& root, const QString& stylesheet = {});

// The whole collection as a list document in list order.
bool ExportXmlToFile(const TRootItem& root, const QString& outFile, QString* error = nullptr);

// Writers: each fills the given element with the object's content.
void WriteFieldsXML(const TMetaInfo& metaInfo, xmlNodePtr element);
void WriteXML(const TDataItem& item, xmlNodePtr element); // books and sections by class
void WriteXML(const TBook& book, xmlNodePtr element);
void WriteXML(const TSection& section, xmlNodePtr element);
void WriteXML(const TLookupItem& item, xmlNodePtr element);
void WriteXML(const TPartialDate& date, xmlNodePtr element);
void WriteXML(const TCreditItem& credit, xmlNodePtr element);
void WriteXML(const TLoanInfo& loan, xmlNodePtr element);
// One child element of that name per item, each written by the item.
void WriteXML(const TDataRefList& list, xmlNodePtr element, const char* elementName);

// Readers. Without overwrite only empty values are filled.
void ReadXML(TBook& book, xmlNodePtr element, bool overwrite);
void ReadXML(TLookupItem& item, xmlNodePtr element, bool overwrite);
void ReadXML(TPartialDate& date, xmlNodePtr element, bool overwrite);
void ReadXML(TLookupItemRefList& list, xmlNodePtr element, const QString& elementName, bool overwrite);
void ReadXML(TCreditList& list, xmlNodePtr element, const QString& elementName, bool overwrite);
// False when the credit got no person or its role names no field.
bool ReadXML(TCreditItem& credit, xmlNodePtr element, bool overwrite);

// Decodes texts found on the web: &amp; &lt; &gt; &quot; &nbsp; and numeric references in one
// pass (a reference is decoded once), then every %XX.
QString DecodeXmlText(const QString& text);

// XSL table-cell fragments of a field for generated list templates; mode "print",
// "exportindex" or anything else. Throws EData for a field without a path at that level.
QString GetXslHeader(const TDataField& field, int level, const QString& mode);
QString GetXslValue(const TDataField& field, int level, const QString& mode);
QString GetXslHeaders(const TColumnFieldRefList& columns, int level, const QString& mode);
QString GetXslValues(const TColumnFieldRefList& columns, int level, const QString& mode);
