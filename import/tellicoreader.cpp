#include "import/tellicoreader.h"

#include "import/importtext.h"

#include "model/book.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <limits>

namespace {

// A zip opened for reading; entries are unpacked with a limit, whatever their header claims.
class TZipArchive
{
public:
    explicit TZipArchive(const QString& path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    }
    ~TZipArchive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    bool IsOpen() const { return m_zip != nullptr; }
    bool Has(const QString& name) const { return m_zip && zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }

    enum class TResult { Ok, Missing, TooLarge, Damaged };
    TResult Read(const QString& name, qint64 limit, QByteArray& data) const
    {
        data.clear();
        const zip_int64_t index = m_zip ? zip_name_locate(m_zip, name.toUtf8().constData(), 0) : -1;
        if (index < 0)
            return TResult::Missing;
        zip_stat_t stat;
        zip_stat_init(&stat);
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

private:
    zip_t* m_zip = nullptr;
};

xmlParserInputPtr NoExternalEntities(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

QString LocalName(const xmlNode* node)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(node->name));
}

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
    for (const xmlNode* child = node->children; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
            text += QString::fromUtf8(reinterpret_cast<const char*>(child->content));
    }
    return text.trimmed();
}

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

// Tellico keeps line breaks of its text fields as <br/> inside the text.
QString MultiLineText(QString text)
{
    return text.replace(QStringLiteral("<br/>"), QStringLiteral("\n"))
        .replace(QStringLiteral("<br>"), QStringLiteral("\n"));
}

bool IsTrue(const QString& text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

class TTellicoReader final : public IImportReader
{
public:
    TImportFormat Format() const override { return TImportFormat::Tellico; }

    bool Read(const QString& path, std::vector<TImportRecord>& records, QString& error) override
    {
        QByteArray xml;
        std::unique_ptr<TZipArchive> zip;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
            return false;
        }
        const bool zipped = file.peek(4) == QByteArray("PK\x03\x04", 4);
        file.close();
        if (zipped) {
            if (QFileInfo(path).size() > Limits.MaxFileSize) {
                error = QStringLiteral("%1 is larger than %2 MB and is not imported; split it into smaller files.")
                            .arg(QFileInfo(path).fileName())
                            .arg(Limits.MaxFileSize / (1024 * 1024));
                return false;
            }
            zip = std::make_unique<TZipArchive>(path);
            if (!zip->IsOpen()) {
                error = QStringLiteral("%1 is not a readable zip file.").arg(QFileInfo(path).fileName());
                return false;
            }
            switch (zip->Read(QStringLiteral("tellico.xml"), Limits.MaxUnpackedXml, xml)) {
            case TZipArchive::TResult::Ok:
                break;
            case TZipArchive::TResult::Missing:
                error = QStringLiteral("%1 holds no tellico.xml.").arg(QFileInfo(path).fileName());
                return false;
            case TZipArchive::TResult::TooLarge:
                error = QStringLiteral("tellico.xml in %1 unpacks to more than %2 MB; nothing is imported.")
                            .arg(QFileInfo(path).fileName())
                            .arg(Limits.MaxUnpackedXml / (1024 * 1024));
                return false;
            case TZipArchive::TResult::Damaged:
                error = QStringLiteral("tellico.xml in %1 is damaged.").arg(QFileInfo(path).fileName());
                return false;
            }
        } else if (!ReadImportFile(path, Limits, xml, error)) {
            return false;
        }
        if (xml.size() > std::numeric_limits<int>::max()) {
            error = QStringLiteral("tellico.xml is too large.");
            return false;
        }
        // Never the DTD, never an external entity, never the network: whatever the file names.
        const xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(NoExternalEntities);
        xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "tellico.xml", nullptr,
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        xmlSetExternalEntityLoader(previous);
        xml.clear();
        if (!doc) {
            const xmlError* last = xmlGetLastError();
            error = QStringLiteral("tellico.xml is not well-formed XML%1")
                        .arg(last && last->message ? QStringLiteral(" (line %1: %2)")
                                                         .arg(last->line)
                                                         .arg(QString::fromUtf8(last->message).trimmed())
                                                   : QString());
            return false;
        }
        const bool ok = ReadDocument(doc, zip.get(), records, error);
        xmlFreeDoc(doc);
        return ok;
    }

private:
    bool ReadDocument(xmlDocPtr doc, const TZipArchive* zip, std::vector<TImportRecord>& records, QString& error)
    {
        const xmlNode* root = xmlDocGetRootElement(doc);
        if (!root || LocalName(root) != QLatin1String("tellico")) {
            error = QStringLiteral("This is not a Tellico file (no tellico element).");
            return false;
        }
        const std::vector<const xmlNode*> collections = Elements(root, "collection");
        if (collections.empty()) {
            error = QStringLiteral("The Tellico file holds no collection.");
            return false;
        }
        const xmlNode* collection = collections.front();
        const QString type = Attribute(collection, "type");
        // 2: books, 5: a bibliography, whose entries are books as well.
        if (type != QLatin1String("2") && type != QLatin1String("5")) {
            error = QStringLiteral("The Tellico file holds no book collection (collection type %1).").arg(type);
            return false;
        }
        QHash<QString, const xmlNode*> embedded;
        for (const xmlNode* images : Elements(collection, "images")) {
            for (const xmlNode* image : Elements(images, "image"))
                embedded.insert(Attribute(image, "id"), image);
        }
        // Tellico writes its borrowers beside the collection; the format allows them inside too.
        QHash<QString, TImportLoan> loans;
        std::vector<const xmlNode*> borrowerLists = Elements(root, "borrowers");
        for (const xmlNode* inside : Elements(collection, "borrowers"))
            borrowerLists.push_back(inside);
        for (const xmlNode* borrowers : borrowerLists) {
            for (const xmlNode* borrower : Elements(borrowers, "borrower")) {
                for (const xmlNode* loan : Elements(borrower, "loan")) {
                    loans.insert(Attribute(loan, "entryRef"),
                        {Attribute(borrower, "name"), Attribute(loan, "loanDate"), Attribute(loan, "dueDate"),
                            MultiLineText(Text(loan))});
                }
            }
        }
        const std::vector<const xmlNode*> entries = Elements(collection, "entry");
        qint64 imageBytes = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const xmlNode* entry = entries[i];
            TImportRecord record;
            record.Line = int(xmlGetLineNo(entry));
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
            if (record.Loaned) {
                const auto loan = loans.constFind(Attribute(entry, "id"));
                if (loan != loans.constEnd() && !loan->Borrower.isEmpty())
                    record.Loan = *loan;
                else
                    record.Notes << QStringLiteral("the book is loaned, but the file does not say to whom; no loan "
                                                   "recorded");
            }
            if (!cover.isEmpty())
                ReadCover(record, cover, zip, embedded, imageBytes);
            records.push_back(std::move(record));
            if (OnProgress && i % 500 == 0)
                OnProgress(int(i * 100 / entries.size()));
        }
        return true;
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
        if (text.isEmpty())
            return;
        if (name == QLatin1String("rating")) {
            QString note;
            const int rating = ParseImportRating(text, 5, note);
            if (rating < 0)
                record.Notes << note;
            else if (rating > 0)
                record.Add(fidRating, QString::number(rating));
        } else if (name == QLatin1String("read")) {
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
        const QHash<QString, const xmlNode*>& embedded, qint64& imageBytes) const
    {
        const qint64 room = std::min(Limits.MaxImageSize, Limits.MaxUnpackedImages - imageBytes);
        QByteArray data;
        bool tooLarge = false;
        bool found = false;
        if (zip) {
            const auto result = zip->Read(QStringLiteral("images/") + id, std::max<qint64>(room, 0), data);
            found = result != TZipArchive::TResult::Missing;
            tooLarge = result == TZipArchive::TResult::TooLarge;
            if (result == TZipArchive::TResult::Damaged) {
                record.Notes << QStringLiteral("cover \"%1\" is damaged in the zip; left out").arg(id);
                return;
            }
        }
        if (!found) {
            if (const xmlNode* image = embedded.value(id)) {
                const QString base64 = Text(image);
                found = !base64.isEmpty();
                if (base64.size() / 4 * 3 > room)
                    tooLarge = true;
                else
                    data = QByteArray::fromBase64(base64.toLatin1());
            }
        }
        if (tooLarge) {
            record.Notes << QStringLiteral("cover \"%1\" unpacks to more than the %2 MB allowed; left out")
                                .arg(id)
                                .arg(room / (1024 * 1024));
            return;
        }
        if (!found || data.isEmpty()) {
            record.Notes << QStringLiteral("cover \"%1\" is not in the file; left out").arg(id);
            return;
        }
        imageBytes += data.size();
        record.FrontCover = {id, data};
    }
};

} // namespace

std::unique_ptr<IImportReader> MakeTellicoReader()
{
    return std::make_unique<TTellicoReader>();
}

bool IsTellicoZip(const QString& path)
{
    const TZipArchive zip(path);
    return zip.Has(QStringLiteral("tellico.xml"));
}
