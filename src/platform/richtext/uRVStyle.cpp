/*
 * Keeps the numbered styles and turns them into Qt formats that carry the style's index. The text
 * styles and their char formats grow together, one slot for one style, and a slot is filled when
 * CharFormat first needs it. A lookup in an empty sheet first adds a default entry, so falling
 * back to index 0 works.
 */
#include "platform/richtext/uRVStyle.h"

QColor WinColor(quint32 value) {
    // 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

bool TRVTextStyle::SameAs(const TRVTextStyle& other) const {
    return Font == other.Font && Color == other.Color && Link == other.Link &&
           HoverUnderline == other.HoverUnderline && Cursor == other.Cursor;
}

bool TRVParaStyle::SameAs(const TRVParaStyle& other) const {
    return Alignment == other.Alignment && SpaceBefore == other.SpaceBefore;
}

// The default takes a real index: if an empty sheet is looked up before the first AddTextStyle,
// the style added then gets 1, not 0.
void TRVStyle::EnsureDefaults() const {
    if (textStyles_.empty()) {
        textStyles_.push_back(TRVTextStyle{QStringLiteral("Normal text"), QFont(), QColor()});
        charFormats_.emplace_back();
    }
    if (paraStyles_.empty())
        paraStyles_.push_back(TRVParaStyle{QStringLiteral("Paragraph Style")});
}

int TRVStyle::AddTextStyle(const TRVTextStyle& style) {
    textStyles_.push_back(style);
    charFormats_.emplace_back(); // built on first use
    return int(textStyles_.size()) - 1;
}

int TRVStyle::FindTextStyle(const TRVTextStyle& style) const {
    for (std::size_t i = 0; i < textStyles_.size(); ++i)
        if (textStyles_[i].SameAs(style))
            return int(i);
    return -1;
}

int TRVStyle::TextStyleIndex(const TRVTextStyle& style) {
    const int found = FindTextStyle(style);
    return found >= 0 ? found : AddTextStyle(style);
}

// The reference points into the vector, so it must not be held across a call that adds a text
// style.
const TRVTextStyle& TRVStyle::TextStyle(int index) const {
    EnsureDefaults();
    if (index < 0 || index >= int(textStyles_.size()))
        index = 0;
    return textStyles_[std::size_t(index)];
}

int TRVStyle::AddParaStyle(const TRVParaStyle& style) {
    paraStyles_.push_back(style);
    return int(paraStyles_.size()) - 1;
}

const TRVParaStyle& TRVStyle::ParaStyle(int index) const {
    EnsureDefaults();
    if (index < 0 || index >= int(paraStyles_.size()))
        index = 0;
    return paraStyles_[std::size_t(index)];
}

QTextCharFormat TRVStyle::CharFormat(int style) const {
    EnsureDefaults();
    if (style < 0 || style >= int(textStyles_.size()))
        style = 0;
    QTextCharFormat& format = charFormats_[std::size_t(style)];
    // The index property doubles as the mark of a built format, since a fresh slot does not have
    // it.
    if (!format.hasProperty(rvpStyle)) {
        const TRVTextStyle& s = textStyles_[std::size_t(style)];
        // Only what the style sets (family, size, weight...): every format of a link carries
        // these, and there is one format per link target.
        format.setFont(s.Font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        if (s.Color.isValid())
            format.setForeground(s.Color);
        format.setProperty(rvpStyle, style);
    }
    return format;
}

QTextBlockFormat TRVStyle::BlockFormat(int para) const {
    const TRVParaStyle& s = ParaStyle(para);
    QTextBlockFormat format;
    format.setAlignment(s.Alignment);
    format.setTopMargin(s.SpaceBefore);
    // An index outside the sheet is stored as 0, the same style whose alignment and margin
    // ParaStyle returned above.
    format.setProperty(rvpPara, para < 0 || para >= ParaStyleCount() ? 0 : para);
    return format;
}
