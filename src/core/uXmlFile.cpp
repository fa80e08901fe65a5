/*
 * Keeps an XML document as a tree of owned elements, turns it into UTF-8 bytes and back, and
 * replaces, cleans up after or sets aside files on disk. ReadXmlFile hands a file's bytes to
 * ParseXml, which builds the tree through AppendChild, SetAttribute and SetText; FormatXml turns a
 * tree into text through WriteElement. Writer and parser are a matched pair: the line break and
 * indent written after an element's text are what DropWriterIndent takes off again, so neither can
 * change alone. Lookups ignore letter case, while SetAttribute and ChildOrAppend compare names
 * exactly.
 */
#include "uXmlFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>

TXmlElement::~TXmlElement() {
    // Each element taken off the list leaves its children on it, so every element is
    // released without children of its own.
    std::vector<std::unique_ptr<TXmlElement>> pending = std::move(children_);
    while (!pending.empty()) {
        std::unique_ptr<TXmlElement> e = std::move(pending.back());
        pending.pop_back();
        for (auto& c : e->children_)
            pending.push_back(std::move(c));
        // The moves above leave null pointers behind. Were they kept, the destructor of e would
        // take them onto its own list and dereference them.
        e->children_.clear();
    }
}

// The comparison is exact, so "Id" and "id" are stored as two attributes; Attribute then returns
// whichever was set first.
void TXmlElement::SetAttribute(const QString& name, const QString& value) {
    for (auto& a : attributes_) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    attributes_.emplace_back(name, value);
}

bool TXmlElement::HasAttribute(const QString& name) const {
    for (const auto& a : attributes_)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An absent attribute and one with an empty value give the same result here; HasAttribute tells
// them apart.
QString TXmlElement::Attribute(const QString& name) const {
    for (const auto& a : attributes_)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return a.second;
    return QString();
}

// The tree keeps ownership. The returned pointer stays valid while siblings are added, because a
// growing vector moves the unique_ptrs and not the elements; ParseXml relies on this for its
// stack.
TXmlElement* TXmlElement::AppendChild(const QString& name) {
    children_.push_back(std::make_unique<TXmlElement>(name));
    return children_.back().get();
}

TXmlElement* TXmlElement::ChildOrAppend(const QString& name) {
    for (auto& c : children_)
        if (c->name_ == name)
            return c.get();
    return AppendChild(name);
}

const TXmlElement* TXmlElement::FindChild(const QString& name) const {
    for (const auto& c : children_)
        if (c->name_.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

TXmlElement* TXmlElement::FindChild(const QString& name) {
    // as_const selects the const overload; without it this method would call itself forever.
    // Casting the const away is allowed because this object is not const here.
    return const_cast<TXmlElement*>(std::as_const(*this).FindChild(name));
}

// Matches by address among the direct children and destroys that child with its subtree, so
// pointers into it dangle afterwards. A null pointer or an element from elsewhere in the tree
// changes nothing.
void TXmlElement::RemoveChild(const TXmlElement* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            children_.erase(it);
            return;
        }
    }
}

void TXmlElement::RemoveEmptyChildren() {
    for (auto it = children_.begin(); it != children_.end();) {
        (*it)->RemoveEmptyChildren();
        // Tested after the recursive call, so a child whose last descendants have just gone is
        // seen as empty too. The element this was first called on stays, even when nothing is left
        // in it.
        if ((*it)->IsEmpty())
            it = children_.erase(it);
        else
            ++it;
    }
}

namespace {
// Whether XML 1.0 allows the character (one UTF-16 unit outside the surrogate range).
bool AllowedInXml(char16_t c) {
    return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

// The text escaped for an element or, with attribute set, for a quoted attribute value;
// characters XML does not allow are left out.
QString Escape(const QString& s, bool attribute) {
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        // A character outside the basic plane takes two units and is copied as a pair, with ++i
        // stepping over the second half. A high half without its partner adds nothing.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
                out += s.at(i);
                out += s.at(++i);
            }
            continue;
        }
        if (QChar::isLowSurrogate(c) || !AllowedInXml(c))
            continue;
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        // A parser turns a raw carriage return into a line feed, so it has to be written as a
        // character reference to come back unchanged. Line feeds and tabs need the same in
        // attribute values, where a parser would read them as spaces.
        case u'\r': out += QLatin1String("&#13;"); break;
        case u'"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        case u'\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case u'\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        default: out += QChar(c);
        }
    }
    return out;
}

QString EscapeText(const QString& s) { return Escape(s, false); }
QString EscapeAttribute(const QString& s) { return Escape(s, true); }

// Recurses once per level. Element and attribute names are written unescaped, so they must already
// be valid XML names.
void WriteElement(const TXmlElement& e, int depth, QString& out) {
    const QString indent(depth * 2, u' ');
    out += indent + u'<' + e.Name();
    for (const auto& [name, value] : e.Attributes())
        out += u' ' + name + QLatin1String("=\"") + EscapeAttribute(value) + u'"';
    // Without children no line break may follow the text, since ParseXml keeps each character of a
    // childless element as content.
    if (e.Children().empty()) {
        if (e.Text().isEmpty())
            out += QLatin1String("/>\r\n");
        else
            out += u'>' + EscapeText(e.Text()) + QLatin1String("</") + e.Name() + QLatin1String(">\r\n");
        return;
    }
    // For the text "hi" at depth 0 this and the child's indent give "hi", CR LF and two spaces
    // before the child; DropWriterIndent cuts that back to "hi".
    out += u'>' + EscapeText(e.Text()) + QLatin1String("\r\n");
    for (const auto& c : e.Children())
        WriteElement(*c, depth + 1, out);
    out += indent + QLatin1String("</") + e.Name() + QLatin1String(">\r\n");
}
} // namespace

QByteArray FormatXml(const TXmlElement& root) {
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    WriteElement(root, 0, out);
    return out.toUtf8();
}

namespace {
// Drops the line break and indent the writer puts between an element's text and its first
// child ("\r\n" reads as "\n").
void DropWriterIndent(TXmlElement* e) {
    const QString& text = e->Text();
    qsizetype i = text.size();
    while (i > 0 && text.at(i - 1) == u' ')
        --i;
    // Trailing blanks go only together with a line feed before them: "a  " stays as it is, while
    // "a", a line feed and two spaces become "a". One line feed at most is removed, so one that
    // belongs to the text survives.
    if (i > 0 && text.at(i - 1) == u'\n')
        e->SetText(text.left(i - 1));
}
} // namespace

std::unique_ptr<TXmlElement> ParseXml(const QByteArray& bytes, QString* errorText) {
    QXmlStreamReader reader(bytes);
    std::unique_ptr<TXmlElement> root;
    struct TOpen {
        TXmlElement* element;
        bool hasChild;
    };
    // The open elements, outermost first. The pointers don't own anything; root does, and it frees
    // the partial tree when parsing fails.
    std::vector<TOpen> stack;
    bool tooDeep = false;
    while (!reader.atEnd() && !tooDeep) {
        reader.readNext();
        if (reader.isStartElement()) {
            // With 256 elements open, the next start tag stops the parse, which also bounds the
            // recursion of a later WriteElement over the tree.
            if (stack.size() >= std::size_t(kMaxXmlDepth)) {
                tooDeep = true;
                break;
            }
            TXmlElement* e = nullptr;
            if (stack.empty()) {
                root = std::make_unique<TXmlElement>(reader.name().toString());
                e = root.get();
            } else {
                TOpen& parent = stack.back();
                // The parent's leading text is complete once its first child starts, so the indent
                // is trimmed here, and only once. The reference into the stack must not be used
                // after the push_back below, which may reallocate.
                if (!parent.hasChild)
                    DropWriterIndent(parent.element);
                parent.hasChild = true;
                e = parent.element->AppendChild(reader.name().toString());
            }
            // name() is the local name, so a namespace prefix is not kept.
            for (const QXmlStreamAttribute& a : reader.attributes())
                e->SetAttribute(a.name().toString(), a.value().toString());
            stack.push_back({e, false});
        } else if (reader.isEndElement()) {
            if (!stack.empty())
                stack.pop_back();
        } else if (reader.isCharacters() && !stack.empty()) {
            // Before the first child every character counts, blanks included; after it only
            // text that is more than the writer's indentation.
            TOpen& open = stack.back();
            if (!open.hasChild || !reader.isWhitespace())
                open.element->SetText(open.element->Text() + reader.text().toString());
        }
    }
    // A document that breaks off or goes wrong late has already filled root, so the reader's error
    // has to be checked as well as the pointer.
    if (tooDeep || reader.hasError() || !root) {
        if (errorText) {
            if (tooDeep)
                *errorText = QStringLiteral("elements nested deeper than %1 levels (line %2)")
                                 .arg(QString::number(kMaxXmlDepth), QString::number(reader.lineNumber()));
            else if (reader.hasError())
                *errorText = QStringLiteral("%1 (line %2, column %3)")
                                 .arg(reader.errorString(), QString::number(reader.lineNumber()),
                                      QString::number(reader.columnNumber()));
            else
                *errorText = QStringLiteral("no document element");
        }
        return nullptr;
    }
    return root;
}

std::unique_ptr<TXmlElement> ReadXmlFile(const QString& path, QString* errorText) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return nullptr;
    }
    return ParseXml(file.readAll(), errorText);
}

bool WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write, as on a full disk, must not reach commit, which is the step that puts the new
    // content in place of the target.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void RemoveStaleSaveFiles(const QString& path) {
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    const QString prefix = target.fileName() + u'.';
    // Where the system has no unnamed temporary files, Qt's save file writes to one named so.
    const QStringList candidates =
        folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::CaseSensitive);
    for (const QString& name : candidates) {
        // The pattern accepts six characters of any sort, so it also matches "Options.xml.bad.12",
        // a name SetFileAside can produce. The dot and digits in "bad.12" fail this test and the
        // file stays.
        bool letters = true;
        for (qsizetype i = prefix.size(); i < name.size(); ++i) {
            const char16_t c = name.at(i).unicode();
            letters = letters && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
        }
        if (letters)
            QFile::remove(folder.filePath(name));
    }
}

QString SetFileAside(const QString& path) {
    QString aside = path + QStringLiteral(".bad");
    // exists() follows links and is false for one whose target is gone, so isSymLink is asked too;
    // otherwise a name already taken by such a link would count as free.
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QStringLiteral(".bad.") + QString::number(n);
    return QFile::rename(path, aside) ? aside : QString();
}
