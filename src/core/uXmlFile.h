#pragma once
// A small XML element tree for the files the program owns (Options.xml, users.xml). It keeps
// attributes and children in the order they were set, which the files' layout relies on, and
// looks names up without regard to letter case when reading.

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class TXmlElement {
public:
    explicit TXmlElement(const QString& name = QString()) : name_(name) {}
    // Releases the subtree without recursion, so no depth of tree can exhaust the stack.
    ~TXmlElement();
    TXmlElement(const TXmlElement&) = delete;
    TXmlElement& operator=(const TXmlElement&) = delete;

    const QString& Name() const { return name_; }
    const QString& Text() const { return text_; }
    void SetText(const QString& text) { text_ = text; }

    // Attributes: setting an existing name replaces its value in place.
    void SetAttribute(const QString& name, const QString& value);
    bool HasAttribute(const QString& name) const;
    // The value of the attribute named (letter case ignored), or an empty string.
    QString Attribute(const QString& name) const;
    const std::vector<std::pair<QString, QString>>& Attributes() const { return attributes_; }

    TXmlElement* AppendChild(const QString& name);
    // The first child with exactly this name, appended when there is none.
    TXmlElement* ChildOrAppend(const QString& name);
    // The first child whose name equals name without regard to letter case, or null.
    const TXmlElement* FindChild(const QString& name) const;
    TXmlElement* FindChild(const QString& name);
    const std::vector<std::unique_ptr<TXmlElement>>& Children() const { return children_; }
    void RemoveChild(const TXmlElement* child);

    bool IsEmpty() const { return text_.isEmpty() && attributes_.empty() && children_.empty(); }
    // Drops empty children, depth first, so an element emptied by this goes too.
    void RemoveEmptyChildren();

private:
    QString name_;
    QString text_;
    std::vector<std::pair<QString, QString>> attributes_;
    std::vector<std::unique_ptr<TXmlElement>> children_;
};

// UTF-8 with a declaration, one element per line, two spaces of indent per level, CR LF ends.
// Characters XML 1.0 does not allow (control characters, lone surrogates, U+FFFE, U+FFFF) are
// left out of texts and attribute values, so the file can always be read back.
QByteArray FormatXml(const TXmlElement& root);

// Deeper nesting than this makes a document unreadable: no file of ours comes near it.
inline constexpr int kMaxXmlDepth = 256;

// Parses a document; null with errorText set when the bytes are not well-formed XML or nest
// deeper than kMaxXmlDepth. An element's text is kept exactly, blanks included; beside
// children it is what stands before the first child, less the line break and indent the
// writer puts there.
std::unique_ptr<TXmlElement> ParseXml(const QByteArray& bytes, QString* errorText = nullptr);

// Reads and parses a file; null when it cannot be read or is not XML.
std::unique_ptr<TXmlElement> ReadXmlFile(const QString& path, QString* errorText = nullptr);

// Writes through a temporary file that replaces the target only when complete, so a crash
// never leaves a half-written file. Returns false when the file could not be written.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes);

// Removes what an interrupted atomic write of path left beside it: a temporary file named
// path + "." + six letters (where the system has no unnamed temporary files).
void RemoveStaleSaveFiles(const QString& path);

// Moves a file that could not be read out of the way, under the first free name of
// path + ".bad", ".bad.1", ".bad.2" ..., so no earlier one is ever replaced. Returns the name
// used, or an empty string when the file could not be moved.
QString SetFileAside(const QString& path);
