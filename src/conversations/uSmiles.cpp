#include "conversations/uSmiles.h"

#include "core/uCodePage.h"
#include "core/uPaths.h"
#include "settings/uOptions.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <utility>

Q_LOGGING_CATEGORY(lcSmiles, "taq.smiles")

namespace {

// A definition file larger than this is not a smiley list.
constexpr qint64 MaxDefineFileSize = 1 << 20;

struct TPack {
    std::vector<TSmileData> smileys;
    std::vector<TRVPictureRef> pictures;
    std::vector<std::pair<int, std::function<void()>>> listeners;
    int nextListener = 1;
};

TPack& Pack() {
    static TPack pack;
    return pack;
}

void NotifyListeners() {
    const auto listeners = Pack().listeners; // a listener may remove itself
    for (const auto& l : listeners)
        l.second();
}

bool IsBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

} // namespace

QString SmileyFileName(int line) {
    const int first = 'a' + line / 26;
    if (line < 0 || first > 0xFFFF)
        return {};
    return QString(QChar(char16_t(first))) + QChar(char16_t('a' + line % 26)) + QStringLiteral(".gif");
}

QStringList ReadDefineLines(const QByteArray& bytes) {
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.startsWith("\xFF\xFE"))
        text = QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    else
        text = FromAnsi(bytes);
    QStringList lines;
    int start = 0;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QStringList SplitSmileyCodes(const QString& line) {
    const int n = int(line.size());
    QStringList codes;
    int p = 0;
    while (p < n && IsBlank(line[p]))
        ++p;
    while (p < n) {
        QString code;
        if (line[p] == u',') {
            // Quoted up to the next single comma; ",," stands for a comma.
            ++p;
            while (p < n) {
                if (line[p] == u',') {
                    if (p + 1 < n && line[p + 1] == u',') {
                        code += u',';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                code += line[p++];
            }
        } else {
            const int start = p;
            while (p < n && !IsBlank(line[p]) && line[p] != u',')
                ++p;
            code = line.mid(start, p - start);
        }
        codes << code;
        while (p < n && IsBlank(line[p]))
            ++p;
        if (p < n && line[p] == u',') {
            if (p + 1 == n)
                codes << QString();
            ++p;
            while (p < n && IsBlank(line[p]))
                ++p;
        }
    }
    return codes;
}

QStringList SmileyPackNames(const QString& smilesFolder) {
    QStringList names;
    const QStringList folders = QDir(smilesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : folders)
        if (name.size() > 2)
            names << name;
    return names;
}

QString SmileyPackFolder(const QString& name) {
    // The name comes from the settings file: it may only name a folder inside "Smiles".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return {};
    return ProgramFolder() + QStringLiteral("Smiles/") + name + u'/';
}

const std::vector<TSmileData>& Smileys() {
    return Pack().smileys;
}

const std::vector<TRVPictureRef>& SmileyPictures() {
    return Pack().pictures;
}

void ReleaseSmileyPack() {
    Pack().smileys.clear();
    Pack().pictures.clear();
}

void LoadSmileyPack() {
    const QString name = Options() ? Options()->SmilesPack->Value() : QString();
    const QString folder = SmileyPackFolder(name);
    if (folder.isEmpty()) {
        qCWarning(lcSmiles) << "no smiley pack named" << name.left(100);
        ReleaseSmileyPack();
        NotifyListeners();
        return;
    }
    LoadSmileyPackFolder(folder);
}

void LoadSmileyPackFolder(const QString& folder) {
    ReleaseSmileyPack();
    QFile file(WithTrailingSeparator(folder) + QStringLiteral("_define.ini"));
    if (!file.open(QIODevice::ReadOnly)) {
        NotifyListeners();
        return;
    }
    if (file.size() > MaxDefineFileSize)
        qCWarning(lcSmiles) << file.fileName() << "is too large; only its start is read";
    const QStringList lines = ReadDefineLines(file.read(MaxDefineFileSize));
    TPack& pack = Pack();
    for (int k = 0; k < lines.size(); ++k) {
        const QString fileName = SmileyFileName(k);
        if (fileName.isEmpty())
            break;
        const QString path = WithTrailingSeparator(folder) + fileName;
        if (!QFile::exists(path))
            continue; // the line keeps its number
        const TRVPictureRef picture = TRVPicture::FromFile(path);
        if (!picture) {
            qCWarning(lcSmiles) << path << "is not a picture";
            continue;
        }
        pack.pictures.push_back(picture);
        for (const QString& code : SplitSmileyCodes(lines[k]))
            pack.smileys.push_back({code, picture});
    }
    qCInfo(lcSmiles).noquote() << "smiley pack" << folder << "loaded:" << pack.pictures.size() << "pictures,"
                               << pack.smileys.size() << "codes";
    NotifyListeners();
}

int AddSmileyPackListener(std::function<void()> listener) {
    const int id = Pack().nextListener++;
    Pack().listeners.emplace_back(id, std::move(listener));
    return id;
}

void RemoveSmileyPackListener(int id) {
    auto& listeners = Pack().listeners;
    for (auto it = listeners.begin(); it != listeners.end(); ++it)
        if (it->first == id) {
            listeners.erase(it);
            return;
        }
}

// --- the smiley pass

namespace {

// A text item of a paragraph while the smiley pass goes over it. A code is matched inside one
// piece; a replaced code splits its piece in two, since a picture never joins the texts beside
// it. Keeping the pieces spares reading the paragraph's items again after every picture.
struct TTextPiece {
    int Position;
    QString Text;
};

std::vector<TTextPiece> TextPieces(const TRVDocument& doc, const QTextBlock& block) {
    std::vector<TTextPiece> pieces;
    for (TRVItem& item : doc.BlockItems(block))
        if (item.IsText() && item.Length > 0)
            pieces.push_back({item.Position, std::move(item.Text)});
    return pieces;
}

// Every match of the smiley's code, piece by piece and left to right, becomes its picture; the
// pieces become what is left of them. Returns the number of pictures.
int ReplaceCode(TRVDocument& doc, std::vector<TTextPiece>& pieces, const TSmileData& smiley) {
    const int length = int(smiley.Code.size());
    std::vector<TTextPiece> rest;
    rest.reserve(pieces.size());
    int pictures = 0;
    int shift = 0; // characters the pictures so far took away (a code's length, less one each)
    for (const TTextPiece& piece : pieces) {
        int start = 0;
        for (int found; (found = int(piece.Text.indexOf(smiley.Code, start, Qt::CaseInsensitive))) >= 0;) {
            if (found > start)
                rest.push_back({piece.Position + start - shift, piece.Text.mid(start, found - start)});
            doc.ReplaceByPicture(piece.Position + found - shift, length, smiley.Picture, smiley.Code,
                                 TRVVAlign::Middle);
            ++pictures;
            shift += length - 1;
            start = found + length;
        }
        if (start == 0)
            rest.push_back({piece.Position - shift, piece.Text});
        else if (start < piece.Text.size())
            rest.push_back({piece.Position + start - shift, piece.Text.mid(start)});
    }
    pieces = std::move(rest);
    return pictures;
}

} // namespace

void TRichViewSmiles::InsertSmileys(int startBlock, bool limit) {
    TRVDocument& doc = *view_->Document();
    const std::vector<TSmileData>& smileys = Smileys();
    QTextCursor edit(&doc); // one edit: the layout follows once
    edit.beginEditBlock();
    if (!smileys.empty() && startBlock >= 0) {
        // Each smiley's search runs from the start item to the end; a paragraph's matches never
        // depend on another paragraph, so the work goes paragraph by paragraph.
        for (QTextBlock b = doc.findBlockByNumber(startBlock); b.isValid(); b = b.next()) {
            QString text = b.text(); // a quick test before looking at the items
            std::vector<TTextPiece> pieces;
            bool read = false;
            bool changed = false;
            for (const TSmileData& smiley : smileys) {
                if (smiley.Code.isEmpty() || !text.contains(smiley.Code, Qt::CaseInsensitive))
                    continue;
                if (!read) {
                    pieces = TextPieces(doc, b);
                    read = true;
                }
                const int pictures = ReplaceCode(doc, pieces, smiley);
                if (pictures == 0)
                    continue;
                count_ += pictures;
                firstPictureBlock_ = qMin(firstPictureBlock_, b.blockNumber());
                changed = true;
                text = b.text();
            }
            if (changed)
                changed_.push_back(b.blockNumber());
        }
    }
    edit.endEditBlock();
    if (limit)
        LimitSmileys();
}

void TRichViewSmiles::LimitSmileys() {
    TRVDocument& doc = *view_->Document();
    QTextCursor edit(&doc);
    edit.beginEditBlock();
    QTextBlock b = doc.findBlockByNumber(firstPictureBlock_);
    while (count_ > MaxSmileys && b.isValid()) {
        if (RevertPictures(doc, b))
            continue; // read the paragraph again
        if (count_ <= MaxSmileys)
            break;
        const QTextBlock next = b.next();
        if (!next.isValid())
            break;
        b = next;
        firstPictureBlock_ = b.blockNumber();
    }
    edit.endEditBlock();
}

bool TRichViewSmiles::RevertPictures(TRVDocument& doc, const QTextBlock& block) {
    // Pictures turn back from the first one on. The text before each one is what the document
    // holds by then: an item read here, or the code of the picture before it (which took that
    // text's style and tag, or joined it).
    const std::vector<TRVItem> items = doc.BlockItems(block);
    int shift = 0; // characters the codes so far added (a code's length, less one each)
    bool textBefore = false;
    int styleBefore = 0;
    QString tagBefore;
    for (std::size_t i = 0; i < items.size() && count_ > MaxSmileys; ++i) {
        const TRVItem& item = items[i];
        if (item.Kind != TRVItemKind::Picture) {
            textBefore = item.IsText();
            styleBefore = item.Style;
            tagBefore = item.Tag;
            continue;
        }
        // The code joins the text before it (or after it, at a paragraph's start).
        int style = 0;
        QString tag;
        if (textBefore) {
            style = styleBefore;
            tag = tagBefore;
        } else if (i + 1 < items.size() && items[i + 1].IsText()) {
            style = items[i + 1].Style;
            tag = items[i + 1].Tag;
        }
        doc.ReplaceByText(item.Position + shift, 1, item.Name, style, tag);
        count_ = qMax(0, count_ - 1);
        changed_.push_back(block.blockNumber());
        // A picture without a name leaves nothing: the texts beside it may join into one item,
        // so the paragraph is read again.
        if (item.Name.isEmpty())
            return true;
        shift += int(item.Name.size()) - 1;
        textBefore = true;
        styleBefore = style;
        tagBefore = tag;
    }
    return false;
}

int TRichViewSmiles::LastRevertBlock() const {
    int toRevert = count_ - MaxSmileys;
    if (toRevert <= 0)
        return -1;
    const TRVDocument& doc = *view_->Document();
    for (QTextBlock b = doc.findBlockByNumber(firstPictureBlock_); b.isValid(); b = b.next())
        for (const TRVItem& item : doc.BlockItems(b))
            if (item.Kind == TRVItemKind::Picture && --toRevert == 0)
                return b.blockNumber();
    return doc.blockCount(); // fewer pictures than counted: the walk would reach the end
}

void TRichViewSmiles::ResetSmileyCount() {
    count_ = 0;
    firstPictureBlock_ = 0;
    changed_.clear();
}

std::vector<int> TRichViewSmiles::TakeChangedBlocks() {
    return std::exchange(changed_, {});
}

void TRichViewSmiles::BlocksPrepended(int count) {
    firstPictureBlock_ += count;
    for (int& block : changed_)
        block += count;
}
