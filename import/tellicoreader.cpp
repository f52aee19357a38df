/*
 * Imports a Tellico book collection from a plain XML file, or from a zip that holds tellico.xml
 * and an images folder. ReadEach checks the file and reads the XML twice, each time through
 * libxml2's streaming reader over a fresh TXmlInput. Survey confirms the root is a tellico element
 * and the first collection holds books, counts its entries, and gathers loans by entry id and
 * embedded base64 pictures by id. The second pass expands one entry of the first collection at a
 * time, builds a TImportRecord through ReadEntry and AddValue, adds the loan and cover learned
 * earlier, and hands it to the sink. Limits cap the file, the unpacked XML, each image and all
 * images together, always counting the bytes actually read.
 */
#include "import/tellicoreader.h"

#include "import/importtext.h"

#include "model/book.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// A zip opened for reading; entries are unpacked with a limit, whatever their header claims.
class TZipArchive
{
public:
    // A failed zip_open leaves m_zip null and the error code is dropped; IsOpen is how callers
    // learn of it. QFile::encodeName passes the path in the file system's own encoding.
    explicit TZipArchive(const QString& path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    }
    // zip_discard closes the archive without writing anything back, which is all a read-only
    // archive needs.
    ~TZipArchive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    bool IsOpen() const { return m_zip != nullptr; }
    // Entry names are matched as UTF-8 and exactly; false when the archive did not open.
    bool Has(const QString& name) const { return m_zip && zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }

    enum class TResult { Ok, Missing, TooLarge, Damaged };
    // Reads in 64 KiB pieces and counts the real bytes, so a header that understates the size
    // still stops at limit. For example, with limit 100000 and a header claiming 50000, reading
    // stops with TooLarge when a second 65536-byte piece would take data to 131072. Any result but
    // Ok leaves data empty.
    TResult Read(const QString& name, qint64 limit, QByteArray& data) const
    {
        data.clear();
        const zip_int64_t index = m_zip ? zip_name_locate(m_zip, name.toUtf8().constData(), 0) : -1;
        if (index < 0)
            return TResult::Missing;
        zip_stat_t stat;
        zip_stat_init(&stat);
        // When stat fails or gives no size, the check is left to the reading loop below.
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
            && stat.size > zip_uint64_t(limit))
            return TResult::TooLarge;
        zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            return TResult::Damaged;
        char buffer[64 * 1024];
        TResult result = TResult::Ok;
        for (;;) {
            const zip_int64_t count = zip_fread(file, buffer, sizeof buffer);
            if (count < 0) {
                result = TResult::Damaged;
                break;
            }
            if (count == 0)
                break;
            // Checking before appending keeps data at or below limit at every step.
            if (data.size() + count > limit) {
                result = TResult::TooLarge;
                break;
            }
            data.append(buffer, qsizetype(count));
        }
        zip_fclose(file);
        if (result != TResult::Ok)
            data.clear();
        return result;
    }

    // The entry to read in pieces (zip_fread), with its size as the header claims; null when missing.
    zip_file_t* Open(const QString& name, qint64& size) const
    {
        const zip_int64_t index = m_zip ? zip_name_locate(m_zip, name.toUtf8().constData(), 0) : -1;
        if (index < 0)
            return nullptr;
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The size is -1 when the header gives none, and is clamped so a huge header value cannot
        // wrap to a negative qint64. The caller closes the returned entry with zip_fclose.
        size = zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
            ? qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(std::numeric_limits<qint64>::max())))
            : -1;
        return zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    }

private:
    zip_t* m_zip = nullptr;
};

// The bytes of tellico.xml, from the plain file or from the zip, for libxml2's reader; never
// more than the limit, whatever a zip header claims.
class TXmlInput
{
public:
    enum class TResult { Ok, TooLarge, Damaged };

    // A missing or unopenable entry or file is Damaged. A known size above the limit is TooLarge
    // before any byte is read, so Read refuses at once. A zip entry whose header gives no size
    // keeps m_size at -1 and relies on the count in Read.
    TXmlInput(const QString& path, const TZipArchive* zip, qint64 limit)
        : m_limit(limit)
    {
        if (zip) {
            m_entry = zip->Open(QStringLiteral("tellico.xml"), m_size);
            m_result = m_entry ? TResult::Ok : TResult::Damaged;
        } else {
            m_file.setFileName(path);
            m_result = m_file.open(QIODevice::ReadOnly) ? TResult::Ok : TResult::Damaged;
            m_size = m_file.size();
        }
        if (m_size > m_limit)
            m_result = TResult::TooLarge;
    }
    ~TXmlInput()
    {
        if (m_entry)
            zip_fclose(m_entry);
    }
    TXmlInput(const TXmlInput&) = delete;
    TXmlInput& operator=(const TXmlInput&) = delete;

    TResult Result() const { return m_result; }
    // 0 to 100 of what the header or the file system says the size is.
    int Percent() const { return m_size > 0 ? int(std::min<qint64>(100, m_done * 100 / m_size)) : 0; }

    // The read callback libxml2 calls for more input: the number of bytes read, 0 at the end, -1
    // on failure. After the first failure every later call fails too. For example, with a 10 MB
    // limit and a header claiming 1 MB, the piece that takes m_done past 10 MB sets TooLarge and
    // the parser stops.
    static int Read(void* context, char* buffer, int length)
    {
        auto* input = static_cast<TXmlInput*>(context);
        if (input->m_result != TResult::Ok)
            return -1;
        const qint64 count
            = input->m_entry ? qint64(zip_fread(input->m_entry, buffer, zip_uint64_t(length))) : input->m_file.read(buffer, length);
        if (count < 0) {
            input->m_result = TResult::Damaged;
            return -1;
        }
        // The piece that crosses the limit is refused even though it is already in the buffer.
        input->m_done += count;
        if (input->m_done > input->m_limit) {
            input->m_result = TResult::TooLarge;
            return -1;
        }
        return int(count);
    }
    // Does nothing: TXmlInput's own destructor closes the file or zip entry, since the input
    // outlives the reader.
    static int Close(void*) { return 0; }

private:
    QFile m_file;
    zip_file_t* m_entry = nullptr;
    qint64 m_limit;
    qint64 m_size = -1;
    qint64 m_done = 0;
    TResult m_result = TResult::Ok;
};

// Installed as libxml2's external entity loader while a TXmlReader lives; it loads nothing for any
// URL, so no DTD or external entity is fetched.
xmlParserInputPtr NoExternalEntities(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

// libxml2 keeps a namespace prefix apart from the name, so this is the name without it.
QString LocalName(const xmlNode* node)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(node->name));
}

// Empty when the attribute is absent; the copy libxml2 allocates is freed here.
QString Attribute(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// The element's own text: text and CDATA children only. Entity references are never expanded,
// so an entity declared in the file adds nothing.
QString Text(const xmlNode* node)
{
    QString text;
    // Only direct children count: text inside nested elements is not part of the result.
    for (const xmlNode* child = node->children; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
            text += QString::fromUtf8(reinterpret_cast<const char*>(child->content));
    }
    return text.trimmed();
}

// Direct element children only, all of them when name is null; a null parent gives an empty list.
std::vector<const xmlNode*> Elements(const xmlNode* parent, const char* name = nullptr)
{
    std::vector<const xmlNode*> found;
    for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE
            && (!name || xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>(name)) == 0))
            found.push_back(child);
    }
    return found;
}

// The line where the element's start tag ends. Beyond 65535 libxml2 keeps lines only on text
// nodes, counted where the text ends: the text after the start tag tells, less its line breaks.
int LineOf(const xmlNode* element)
{
    const long line = xmlGetLineNo(element);
    const xmlNode* text = element->children;
    if (element->line != 65535 || !text || text->type != XML_TEXT_NODE || !text->content)
        return int(line);
    const char* content = reinterpret_cast<const char*>(text->content);
    return int(line - std::count(content, content + std::strlen(content), '\n'));
}

// Tellico keeps line breaks of its text fields as <br/> inside the text.
QString MultiLineText(QString text)
{
    // The self-closing form is replaced first; both forms become a single line break.
    return text.replace(QStringLiteral("<br/>"), QStringLiteral("\n"))
        .replace(QStringLiteral("<br>"), QStringLiteral("\n"));
}

bool IsTrue(const QString& text)
{
    // Only "true" in any letter case or "1"; "yes" and every other text are false.
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

// The first error libxml2 reports while reading, with its line.
void KeepFirstError(void* context, xmlErrorPtr error)
{
    // Later errors and all warnings are ignored. An error without a message stores one space, so
    // no later error takes its place; Error() trims that to empty while Failed still sees it.
    auto* text = static_cast<QString*>(context);
    if (text->isEmpty() && error && error->level >= XML_ERR_ERROR)
        *text = error->message ? QStringLiteral(" (line %1: %2)").arg(error->line).arg(QString::fromUtf8(error->message).trimmed())
                               : QStringLiteral(" ");
}

bool IsElement(xmlTextReaderPtr reader, const char* name)
{
    // Start tags only, so an end tag or text of the same name never matches.
    return xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT
        && xmlStrcmp(xmlTextReaderConstLocalName(reader), reinterpret_cast<const xmlChar*>(name)) == 0;
}

// libxml2's streaming reader over the input. Never the DTD, never an external entity, never the
// network, whatever the file names; entity references are left unexpanded.
class TXmlReader
{
public:
    // The entity loader is a libxml2 global: the previous one is kept and restored by the
    // destructor. NONET forbids the network; NOERROR and NOWARNING keep libxml2 from printing, as
    // errors go to KeepFirstError; BIG_LINES keeps line numbers past 65535 for LineOf. Without
    // XML_PARSE_NOENT or DTD loading, entities stay unexpanded.
    explicit TXmlReader(TXmlInput& input)
        : m_previous(xmlGetExternalEntityLoader())
    {
        xmlSetExternalEntityLoader(NoExternalEntities);
        m_reader = xmlReaderForIO(&TXmlInput::Read, &TXmlInput::Close, &input, "tellico.xml", nullptr,
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES);
        if (m_reader)
            xmlTextReaderSetStructuredErrorHandler(m_reader, KeepFirstError, &m_error);
    }
    // The reader is freed before the previous loader is restored, so it never runs with that
    // loader.
    ~TXmlReader()
    {
        if (m_reader)
            xmlFreeTextReader(m_reader);
        xmlSetExternalEntityLoader(m_previous);
    }
    TXmlReader(const TXmlReader&) = delete;
    TXmlReader& operator=(const TXmlReader&) = delete;

    xmlTextReaderPtr Get() const { return m_reader; }
    // Steps to the next node; false at the end or at an error (Failed tells).
    bool Read() { return Went(m_reader ? xmlTextReaderRead(m_reader) : -1); }
    // Steps over the current node and everything inside it.
    bool Skip() { return Went(m_reader ? xmlTextReaderNext(m_reader) : -1); }
    QString Attribute(const char* name) const
    {
        xmlChar* value = xmlTextReaderGetAttribute(m_reader, reinterpret_cast<const xmlChar*>(name));
        const QString text = value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
        xmlFree(value);
        return text;
    }
    // The root element is at depth 0, collections at 1, entries at 2.
    int Depth() const { return xmlTextReaderDepth(m_reader); }
    // The current element as a tree, valid until the reader moves on.
    const xmlNode* Expand() { return xmlTextReaderExpand(m_reader); }
    // A read can fail without a message, so Failed may be true while Error is empty.
    bool Failed() const { return m_broken || !m_error.isEmpty(); }
    QString Error() const { return m_error.trimmed().isEmpty() ? QString() : m_error; }

private:
    // libxml2 returns 1 for a step taken, 0 at the end and -1 on an error; once an error is seen,
    // m_broken stays set.
    bool Went(int result)
    {
        m_broken = m_broken || result < 0;
        return result == 1;
    }

    bool m_broken = false;
    xmlExternalEntityLoader m_previous;
    xmlTextReaderPtr m_reader = nullptr;
    QString m_error;
};

class TTellicoReader final : public IImportReader
{
public:
    TImportFormat Format() const override { return TImportFormat::Tellico; }

    bool ReadEach(const QString& path, const TImportSink& sink, QString& error) override
    {
        std::unique_ptr<TZipArchive> zip;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
            return false;
        }
        // A zip is told by the local file header signature in its first four bytes, not by the
        // file name.
        const bool zipped = file.peek(4) == QByteArray("PK\x03\x04", 4);
        file.close();
        const QString name = QFileInfo(path).fileName();
        // The file size is checked whether zipped or not; the unpacked XML has its own limit in
        // TXmlInput.
        if (QFileInfo(path).size() > Limits.MaxFileSize) {
            error = QStringLiteral("%1 is larger than %2 MB and is not imported; split it into smaller files.")
                        .arg(name)
                        .arg(Limits.MaxFileSize / (1024 * 1024));
            return false;
        }
        if (zipped) {
            zip = std::make_unique<TZipArchive>(path);
            if (!zip->IsOpen()) {
                error = QStringLiteral("%1 is not a readable zip file.").arg(name);
                return false;
            }
            if (!zip->Has(QStringLiteral("tellico.xml"))) {
                error = QStringLiteral("%1 holds no tellico.xml.").arg(name);
                return false;
            }
        }
        // Read twice: first to check the whole file and to learn what entries refer to further
        // on (loans and pictures follow the entries), then handing over one entry at a time.
        TCollectionFacts facts;
        {
            // The first input lives in its own block, so its file or zip entry is closed before
            // the second pass opens another. An input error is reported first, since a cut-off
            // read also shows up as a parse error in facts.
            TXmlInput input(path, zip.get(), zip ? Limits.MaxUnpackedXml : Limits.MaxFileSize);
            if (!Survey(input, facts)) {
                if (!InputError(input, name, zipped, error))
                    error = facts.Error;
                return false;
            }
        }
        TXmlInput input(path, zip.get(), zip ? Limits.MaxUnpackedXml : Limits.MaxFileSize);
        TXmlReader reader(input);
        qint64 imageBytes = 0;
        int entry = 0;
        int collections = 0;
        // The root and the first-level collection elements are read into; entries of the first
        // collection are expanded; everything else at depth 1 or deeper is skipped whole without
        // being built.
        bool more = reader.Read();
        while (more) {
            const int depth = reader.Depth();
            if (depth == 1 && IsElement(reader.Get(), "collection"))
                ++collections;
            if (depth == 2 && collections == 1 && IsElement(reader.Get(), "entry")) {
                const xmlNode* node = reader.Expand();
                if (!node)
                    break;
                TImportRecord record = ReadEntry(node, zip.get(), facts, imageBytes);
                // A sink returning false ends the import with success and no error; the rest of
                // the file is left unread.
                if (!sink(record))
                    return true;
                // Progress comes every 500 entries as a share of Survey's count, for example 1500
                // of 6000 gives 25; max(1, ...) keeps an empty count from dividing by zero.
                if (OnProgress && ++entry % 500 == 0)
                    OnProgress(int(qint64(entry) * 100 / std::max(1, facts.Entries)));
                more = reader.Skip();
            } else if (depth >= 2 || (depth == 1 && !IsElement(reader.Get(), "collection"))) {
                more = reader.Skip();
            } else {
                more = reader.Read();
            }
        }
        // Survey found the same document well-formed, so a failure here with a good input gets the
        // message about a change between the passes.
        if (reader.Failed() || input.Result() != TXmlInput::TResult::Ok) {
            if (!InputError(input, name, zipped, error))
                error = QStringLiteral("tellico.xml changed while it was read.");
            return false;
        }
        return true;
    }

private:
    // What the first reading learns of the file.
    struct TCollectionFacts
    {
        QString Error;
        int Entries = 0;
        // Loans by the entry id in each loan's entryRef; a later loan for the same id replaces an
        // earlier one.
        QHash<QString, TImportLoan> Loans;
        // Base64 text of the pictures kept in the XML, by id.
        QHash<QString, QByteArray> Embedded;
    };

    // Reads the whole document once; false with facts.Error when it is no Tellico book collection.
    static bool Survey(TXmlInput& input, TCollectionFacts& facts)
    {
        // Entries are counted but skipped, so this pass holds only loans and embedded pictures.
        // Only the first collection's type, images and entries count; other collections are
        // skipped whole.
        TXmlReader reader(input);
        bool tellico = false;
        int collections = 0;
        QString type;
        bool more = reader.Read();
        while (more) {
            const int depth = reader.Depth();
            const bool element = xmlTextReaderNodeType(reader.Get()) == XML_READER_TYPE_ELEMENT;
            // Text, comments and end tags are stepped through, never skipped, so the walk reaches
            // the elements after them.
            if (!element) {
                more = reader.Read();
                continue;
            }
            if (depth == 0) {
                tellico = IsElement(reader.Get(), "tellico");
                // A root that is not tellico is skipped whole, leaving tellico false and the error
                // below.
                more = tellico ? reader.Read() : reader.Skip();
            } else if (depth == 1 && IsElement(reader.Get(), "collection")) {
                if (++collections == 1) {
                    type = reader.Attribute("type");
                    more = reader.Read();
                } else {
                    more = reader.Skip();
                }
            } else if ((depth == 1 || (depth == 2 && collections == 1)) && IsElement(reader.Get(), "borrowers")) {
                // Tellico writes its borrowers beside the collection; the format allows them inside too.
                ReadLoans(reader.Expand(), facts.Loans);
                // Skips the borrowers element that was just expanded.
                more = reader.Skip();
            } else if (depth == 2 && collections == 1 && IsElement(reader.Get(), "images")) {
                more = reader.Read();
            } else if (depth == 3 && collections == 1 && IsElement(reader.Get(), "image")) {
                if (const xmlNode* image = reader.Expand())
                    facts.Embedded.insert(Attribute(image, "id"), Text(image).toLatin1());
                more = reader.Skip();
            } else {
                if (depth == 2 && collections == 1 && IsElement(reader.Get(), "entry"))
                    ++facts.Entries;
                more = reader.Skip();
            }
        }
        // Well-formedness is checked first, and its message gets the first error's line from
        // KeepFirstError.
        if (reader.Failed()) {
            facts.Error = QStringLiteral("tellico.xml is not well-formed XML%1").arg(reader.Error());
            return false;
        }
        if (!tellico) {
            facts.Error = QStringLiteral("This is not a Tellico file (no tellico element).");
            return false;
        }
        if (collections == 0) {
            facts.Error = QStringLiteral("The Tellico file holds no collection.");
            return false;
        }
        // 2: books, 5: a bibliography, whose entries are books as well.
        if (type != QLatin1String("2") && type != QLatin1String("5")) {
            facts.Error = QStringLiteral("The Tellico file holds no book collection (collection type %1).").arg(type);
            return false;
        }
        return true;
    }

    // The message for input that stopped being readable; false when the input is fine.
    bool InputError(const TXmlInput& input, const QString& name, bool zipped, QString& error) const
    {
        // Only the input's state decides; a failure inside the XML itself leaves Result Ok, and
        // false is returned.
        switch (input.Result()) {
        case TXmlInput::TResult::Ok:
            return false;
        case TXmlInput::TResult::TooLarge:
            error = zipped ? QStringLiteral("tellico.xml in %1 unpacks to more than %2 MB; nothing is imported.")
                                 .arg(name)
                                 .arg(Limits.MaxUnpackedXml / (1024 * 1024))
                           : QStringLiteral("%1 is larger than %2 MB and is not imported; split it into smaller files.")
                                 .arg(name)
                                 .arg(Limits.MaxFileSize / (1024 * 1024));
            return true;
        case TXmlInput::TResult::Damaged:
            error = zipped ? QStringLiteral("tellico.xml in %1 is damaged.").arg(name)
                           : QStringLiteral("Cannot read %1.").arg(name);
            return true;
        }
        return false;
    }

    // Each loan of each borrower is keyed by its entryRef, with the borrower's name, both dates
    // and the loan's text, <br/> turned into line breaks, as its note.
    static void ReadLoans(const xmlNode* borrowers, QHash<QString, TImportLoan>& loans)
    {
        for (const xmlNode* borrower : Elements(borrowers, "borrower")) {
            for (const xmlNode* loan : Elements(borrower, "loan")) {
                loans.insert(Attribute(loan, "entryRef"),
                    {Attribute(borrower, "name"), Attribute(loan, "loanDate"), Attribute(loan, "dueDate"),
                        MultiLineText(Text(loan))});
            }
        }
    }

    // Each child of the entry with element children of its own gives one value per such child, one
    // level deep; any other child gives its own text. For example,
    // <authors><author>A</author><author>B</author></authors> adds two author values.
    TImportRecord ReadEntry(
        const xmlNode* entry, const TZipArchive* zip, const TCollectionFacts& facts, qint64& imageBytes) const
    {
        TImportRecord record;
        record.Line = LineOf(entry);
        QString cover;
        for (const xmlNode* element : Elements(entry)) {
            const std::vector<const xmlNode*> items = Elements(element);
            if (items.empty()) {
                AddValue(record, LocalName(element), Text(element), cover);
            } else {
                for (const xmlNode* item : items)
                    AddValue(record, LocalName(item), Text(item), cover);
            }
        }
        // The loan is matched by the entry's id attribute; a loan with no borrower name is treated
        // as no loan at all.
        if (record.Loaned) {
            const auto loan = facts.Loans.constFind(Attribute(entry, "id"));
            if (loan != facts.Loans.constEnd() && !loan->Borrower.isEmpty())
                record.Loan = *loan;
            else
                record.Notes << QStringLiteral("the book is loaned, but the file does not say to whom; no loan "
                                               "recorded");
        }
        // The cover is read once all fields are in, using the last cover value the entry gave.
        if (!cover.isEmpty())
            ReadCover(record, cover, zip, facts.Embedded, imageBytes);
        return record;
    }

    static void AddValue(TImportRecord& record, const QString& name, const QString& text, QString& cover)
    {
        // "lccn" is the Library of Congress control number, not its classification: no field holds it.
        static const QHash<QString, int> fields = {
            {QStringLiteral("title"), fidTitle},
            {QStringLiteral("subtitle"), fidSubTitle},
            {QStringLiteral("author"), fidAuthor},
            {QStringLiteral("editor"), fidEditor},
            {QStringLiteral("translator"), fidTranslator},
            {QStringLiteral("publisher"), fidPublisher},
            {QStringLiteral("edition"), fidEdition},
            {QStringLiteral("cr_year"), fidOrigPublicationYear},
            {QStringLiteral("pub_year"), fidPublicationYear},
            {QStringLiteral("isbn"), fidISBN},
            {QStringLiteral("pages"), fidPageCount},
            {QStringLiteral("series"), fidSeries},
            {QStringLiteral("series_num"), fidIssueNr},
            {QStringLiteral("genre"), fidGenre},
            {QStringLiteral("keyword"), fidGenre},
            {QStringLiteral("binding"), fidFormat},
            {QStringLiteral("pur_date"), fidPurchaseDate},
            {QStringLiteral("pur_price"), fidPurchasePrice},
            {QStringLiteral("condition"), fidCondition},
            {QStringLiteral("plot"), fidPlot},
        };
        // Empty values are dropped for every name, so an empty rating or read flag adds nothing.
        if (text.isEmpty())
            return;
        if (name == QLatin1String("rating")) {
            QString note;
            // Tellico rates on 5; "4" on that scale gives 8 here. A rating of 0 is not recorded.
            const int rating = ParseImportRating(text, 5, note);
            if (rating < 0)
                record.Notes << note;
            else if (rating > 0)
                record.Add(fidRating, QString::number(rating));
        } else if (name == QLatin1String("read")) {
            // Any text other than "true" or "1" is recorded as not read.
            record.Add(fidReadIt, IsTrue(text) ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (name == QLatin1String("loaned")) {
            record.Loaned = IsTrue(text);
        } else if (name == QLatin1String("language")) {
            // One language per book: the first one named.
            if (record.Value(fidLanguage).isEmpty())
                record.Add(fidLanguage, text);
        } else if (name == QLatin1String("comments")) {
            record.Add(fidNotes, MultiLineText(text));
        } else if (name == QLatin1String("cover")) {
            cover = text;
        } else if (const auto field = fields.constFind(name); field != fields.constEnd()) {
            record.Add(*field, text);
        }
    }

    void ReadCover(TImportRecord& record, const QString& id, const TZipArchive* zip,
        const QHash<QString, QByteArray>& embedded, qint64& imageBytes) const
    {
        // The smaller of the per-image limit and what the total allows, for example 5 MB when 95
        // MB of a 100 MB total are used and each image may have 10 MB. Once the total is used up
        // this is 0 or less, and the zip read gets 0, so any nonempty image there is TooLarge.
        const qint64 room = std::min(Limits.MaxImageSize, Limits.MaxUnpackedImages - imageBytes);
        QByteArray data;
        bool tooLarge = false;
        bool found = false;
        if (zip) {
            // A picture stored in the zip under images/ is preferred; only a missing one falls
            // back to the base64 copy found in the XML.
            const auto result = zip->Read(QStringLiteral("images/") + id, std::max<qint64>(room, 0), data);
            found = result != TZipArchive::TResult::Missing;
            tooLarge = result == TZipArchive::TResult::TooLarge;
            if (result == TZipArchive::TResult::Damaged) {
                record.Notes << QStringLiteral("cover \"%1\" is damaged in the zip; left out").arg(id);
                return;
            }
        }
        if (!found) {
            if (const auto image = embedded.constFind(id); image != embedded.constEnd()) {
                const QByteArray& base64 = *image;
                found = !base64.isEmpty();
                // Three quarters of the base64 length estimates the decoded size before decoding,
                // so an oversized picture is never decoded: 4 MB of base64 counts as 3 MB.
                if (base64.size() / 4 * 3 > room)
                    tooLarge = true;
                else
                    data = QByteArray::fromBase64(base64);
            }
        }
        if (tooLarge) {
            record.Notes << QStringLiteral("cover \"%1\" unpacks to more than the %2 MB allowed; left out")
                                .arg(id)
                                .arg(room / (1024 * 1024));
            return;
        }
        // A found picture that yields no bytes, such as an empty base64 text, is reported as
        // missing too.
        if (!found || data.isEmpty()) {
            record.Notes << QStringLiteral("cover \"%1\" is not in the file; left out").arg(id);
            return;
        }
        // Only pictures actually added count toward the total for later entries.
        imageBytes += data.size();
        record.FrontCover = {id, data};
    }
};

} // namespace

std::unique_ptr<IImportReader> MakeTellicoReader()
{
    return std::make_unique<TTellicoReader>();
}

// True only when the path opens as a zip holding a tellico.xml entry at its top; a plain XML file
// gives false.
bool IsTellicoZip(const QString& path)
{
    const TZipArchive zip(path);
    return zip.Has(QStringLiteral("tellico.xml"));
}
