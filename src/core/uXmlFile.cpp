#include "uXmlFile.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>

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

QString TXmlElement::Attribute(const QString& name) const {
    for (const auto& a : attributes_)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return a.second;
    return QString();
}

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
    return const_cast<TXmlElement*>(std::as_const(*this).FindChild(name));
}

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
        if ((*it)->IsEmpty())
            it = children_.erase(it);
        else
            ++it;
    }
}

namespace {
QString EscapeText(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

QString EscapeAttribute(const QString& s) {
    QString out = EscapeText(s);
    out.replace(u'"', QLatin1String("&quot;"));
    out.replace(u'\n', QLatin1String("&#10;"));
    out.replace(u'\t', QLatin1String("&#9;"));
    return out;
}

void WriteElement(const TXmlElement& e, int depth, QString& out) {
    const QString indent(depth * 2, u' ');
    out += indent + u'<' + e.Name();
    for (const auto& [name, value] : e.Attributes())
        out += u' ' + name + QLatin1String("=\"") + EscapeAttribute(value) + u'"';
    if (e.Children().empty()) {
        if (e.Text().isEmpty())
            out += QLatin1String("/>\r\n");
        else
            out += u'>' + EscapeText(e.Text()) + QLatin1String("</") + e.Name() + QLatin1String(">\r\n");
        return;
    }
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

std::unique_ptr<TXmlElement> ParseXml(const QByteArray& bytes, QString* errorText) {
    QXmlStreamReader reader(bytes);
    std::unique_ptr<TXmlElement> root;
    std::vector<TXmlElement*> stack;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            TXmlElement* e = nullptr;
            if (stack.empty()) {
                root = std::make_unique<TXmlElement>(reader.name().toString());
                e = root.get();
            } else {
                e = stack.back()->AppendChild(reader.name().toString());
            }
            for (const QXmlStreamAttribute& a : reader.attributes())
                e->SetAttribute(a.name().toString(), a.value().toString());
            stack.push_back(e);
        } else if (reader.isEndElement()) {
            if (!stack.empty()) {
                // Beside children, the text is what the writer put before the first child.
                TXmlElement* e = stack.back();
                if (!e->Children().empty())
                    e->SetText(e->Text().trimmed());
                stack.pop_back();
            }
        } else if (reader.isCharacters() && !stack.empty()) {
            // Text of an element that also holds children is the indentation: kept only
            // when it is more than white space.
            TXmlElement* e = stack.back();
            if (!reader.isWhitespace())
                e->SetText(e->Text() + reader.text().toString());
        }
    }
    if (reader.hasError() || !root) {
        if (errorText)
            *errorText = reader.hasError()
                             ? QStringLiteral("%1 (line %2, column %3)")
                                   .arg(reader.errorString(), QString::number(reader.lineNumber()),
                                        QString::number(reader.columnNumber()))
                             : QStringLiteral("no document element");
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
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
