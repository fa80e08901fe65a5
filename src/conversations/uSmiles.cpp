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

QStringList SplitSmileyCodes(const QString& input) {
    const qsizetype nul = input.indexOf(QChar(0));
    const QString line = nul >= 0 ? input.left(nul) : input;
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
            while (p < n && line[p].unicode() > 32 && line[p] != u',')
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

// The first match of code at or after from inside one text item of the block; -1 when none.
int FindInBlock(const TRVDocument& doc, const QTextBlock& block, const QString& code, int from) {
    for (const TRVItem& item : doc.BlockItems(block)) {
        if (!item.IsText() || item.Position + item.Length <= from)
            continue;
        const int found = int(item.Text.indexOf(code, qMax(0, from - item.Position), Qt::CaseInsensitive));
        if (found >= 0)
            return item.Position + found;
    }
    return -1;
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
            bool changed = false;
            for (const TSmileData& smiley : smileys) {
                if (smiley.Code.isEmpty() || !text.contains(smiley.Code, Qt::CaseInsensitive))
                    continue;
                int from = b.position();
                for (int found; (found = FindInBlock(doc, b, smiley.Code, from)) >= 0;) {
                    doc.ReplaceByPicture(found, int(smiley.Code.size()), smiley.Picture, smiley.Code, TRVVAlign::Middle);
                    ++count_;
                    firstPictureBlock_ = qMin(firstPictureBlock_, b.blockNumber());
                    changed = true;
                    from = found + 1; // after the picture
                }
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
        const std::vector<TRVItem> items = doc.BlockItems(b);
        bool reverted = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].Kind != TRVItemKind::Picture)
                continue;
            // The code joins the text before it (or after it, at a paragraph's start).
            int style = 0;
            QString tag;
            if (i > 0 && items[i - 1].IsText()) {
                style = items[i - 1].Style;
                tag = items[i - 1].Tag;
            } else if (i + 1 < items.size() && items[i + 1].IsText()) {
                style = items[i + 1].Style;
                tag = items[i + 1].Tag;
            }
            doc.ReplaceByText(items[i].Position, 1, items[i].Name, style, tag);
            count_ = qMax(0, count_ - 1);
            changed_.push_back(b.blockNumber());
            reverted = true;
            break; // read the paragraph again
        }
        if (!reverted) {
            const QTextBlock next = b.next();
            if (!next.isValid())
                break;
            b = next;
            firstPictureBlock_ = b.blockNumber();
        }
    }
    edit.endEditBlock();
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
