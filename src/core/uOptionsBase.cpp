/*
 * Moves option values between memory, on-screen controls and XML. A hooked control's signal leads
 * to TakeValue, which reads the control by its kind and sets the option; the option then shows the
 * value on its bound controls through ShowValue and calls its subscribers. ShowValue writes the
 * properties that would raise a hooked signal with signals blocked, so controls do not answer
 * back. Sections own their options and subsections: the Add methods build them first, then they
 * load and save by name, recursively. Loading goes through SetValue, so controls and subscribers
 * follow it.
 */
#include "uOptionsBase.h"

#include "uControlHook.h"

#include <QSignalBlocker>
#include <QVariant>

namespace {
TControlImageSetter imageSetter;

// A control without a tag counts as 0.
int ControlTag(const QObject* control) { return control->property("tag").toInt(); }

// Sets a property without letting the control raise its own change signals.
void SetQuietly(QObject* control, const char* property, const QVariant& value) {
    // Writing an equal text again would still move a line edit's cursor, so equal values stop
    // here.
    if (control->property(property) == value)
        return;
    // Blocks every signal of the control until the scope ends, so its other listeners do not hear
    // this change either.
    QSignalBlocker block(control);
    control->setProperty(property, value);
}
} // namespace

// Installing a setter does not replay the picture indexes that controls were given earlier.
void SetControlImageSetter(TControlImageSetter setter) { imageSetter = std::move(setter); }

void ApplyControlImage(QObject* control, int imageIndex) {
    control->setProperty("imageIndex", imageIndex);
    if (imageSetter)
        imageSetter(control, imageIndex);
}

// Classes are matched by name through the meta-object, so derived classes count too: a QScrollBar
// is a TrackBar here.
TControlKind ControlKind(const QObject* control) {
    if (!control)
        return TControlKind::Other;
    // A radio button is a check box of a group; a spin box is a slider with digits.
    if (control->inherits("QCheckBox") || control->inherits("QRadioButton"))
        return TControlKind::CheckBox;
    if (control->inherits("QToolButton"))
        return TControlKind::ToolButton;
    if (control->inherits("QPushButton"))
        return TControlKind::GlowButton;
    if (control->inherits("QAbstractSlider") || control->inherits("QSpinBox"))
        return TControlKind::TrackBar;
    if (control->inherits("QLineEdit"))
        return TControlKind::Edit;
    if (control->inherits("QComboBox"))
        return TControlKind::ComboBox;
    if (control->inherits("QLabel"))
        return TControlKind::Label;
    return TControlKind::Other;
}

std::optional<bool> ReadBoolText(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    // Only the first character counts and nothing is trimmed: "yes" is true, while "1" and " True"
    // stay unknown.
    const QChar c = text.at(0).toUpper();
    if (c == u'T' || c == u'Y')
        return true;
    if (c == u'F' || c == u'N')
        return false;
    return std::nullopt;
}

// --- booleans

void TOptionsB::AttachControl(QObject* control) {
    // Every change of the mark: a click, a key, and a screen reader's "Toggle" (which toggles
    // the button without clicking it). Showing a value changes the mark quietly.
    const TControlKind kind = ControlKind(control);
    // Push buttons and labels get no hook: binding them only shows the value.
    if (kind == TControlKind::CheckBox || kind == TControlKind::ToolButton)
        TControlHook::Hook(control, SIGNAL(toggled(bool)), this, [this, control] { TakeValue(control); });
}

void TOptionsB::ShowValue(QObject* control) {
    const bool v = Value();
    switch (ControlKind(control)) {
    case TControlKind::CheckBox:
        SetQuietly(control, "checked", v);
        break;
    case TControlKind::GlowButton:
        // The tag is the index of the picture for false, and the next index is the one for true:
        // tag 10 gives 10 or 11.
        ApplyControlImage(control, ControlTag(control) + (v ? 1 : 0));
        control->setProperty("flat", v);
        break;
    case TControlKind::ToolButton:
        ApplyControlImage(control, ControlTag(control) + (v ? 1 : 0));
        // Must come before "checked", which a button that is not checkable ignores. The mark is
        // the inverse of the value, and TakeValue inverts it back.
        SetQuietly(control, "checkable", true);
        SetQuietly(control, "checked", !v);
        control->setProperty("allowAllUp", v);
        break;
    case TControlKind::Label:
        control->setProperty("visible", v);
        break;
    default:
        break;
    }
}

// A null sender is allowed: its kind is Other, so it inverts the value.
void TOptionsB::TakeValue(QObject* sender) {
    // A bound box or button already shows the new state (a tool button is pressed while the
    // value is false); any other caller, such as a plain button's click, inverts the value.
    const bool checkable = sender && sender->property("checkable").toBool();
    switch (ControlKind(sender)) {
    case TControlKind::CheckBox:
        // The state is copied, not inverted, so taking the same state twice changes nothing.
        SetValueFrom(sender, sender->property("checked").toBool());
        break;
    case TControlKind::ToolButton:
        if (checkable) {
            SetValueFrom(sender, !sender->property("checked").toBool());
            break;
        }
        // A tool button that is not checkable has no state to read, so it inverts the value like a
        // plain button.
        [[fallthrough]];
    default:
        SetValue(!Value());
        break;
    }
}

// --- integers

void TOptionsI::AttachControl(QObject* control) {
    // Labels fall to the default: they show the number but never set it.
    switch (ControlKind(control)) {
    case TControlKind::TrackBar:
        TControlHook::Hook(control, SIGNAL(valueChanged(int)), this, [this, control] { TakeValue(control); });
        break;
    case TControlKind::ComboBox:
        TControlHook::Hook(control, SIGNAL(currentIndexChanged(int)), this, [this, control] { TakeValue(control); });
        break;
    case TControlKind::Edit:
        // Every change of the text: typing, pasting, a screen reader's text, the program's.
        TControlHook::Hook(control, SIGNAL(textChanged(QString)), this,
                           [this, control] { TakeValue(control); });
        break;
    default:
        break;
    }
}

void TOptionsI::ShowValue(QObject* control) {
    const int v = Value();
    switch (ControlKind(control)) {
    case TControlKind::TrackBar:
        // Quietly: a value outside the range is clamped on the screen, not in the setting.
        SetQuietly(control, "value", v);
        break;
    case TControlKind::Edit:
    case TControlKind::Label:
        SetQuietly(control, "text", QString::number(v));
        break;
    case TControlKind::ComboBox:
        // The number is the entry's index from 0, so reordering the entries changes what a stored
        // number selects.
        SetQuietly(control, "currentIndex", v);
        break;
    default:
        break;
    }
}

void TOptionsI::TakeValue(QObject* sender) {
    switch (ControlKind(sender)) {
    case TControlKind::TrackBar:
        SetValueFrom(sender, sender->property("value").toInt());
        break;
    case TControlKind::Edit: {
        bool ok = false;
        const int v = sender->property("text").toString().toInt(&ok);
        // Text that is not an int, such as an empty one or 99999999999, gives 0. Passing the
        // sender keeps that 0 from being written over what the user is typing.
        SetValueFrom(sender, ok ? v : 0);
        break;
    }
    case TControlKind::ComboBox:
        // Without a selection the index is -1, and here -1 is stored, unlike in the string
        // options.
        SetValueFrom(sender, sender->property("currentIndex").toInt());
        break;
    default:
        break;
    }
}

// --- strings

void TOptionsS::AttachControl(QObject* control) {
    switch (ControlKind(control)) {
    case TControlKind::Edit:
        TControlHook::Hook(control, SIGNAL(textChanged(QString)), this,
                           [this, control] { TakeValue(control); });
        break;
    case TControlKind::ComboBox:
        // Follows the selection: typing into an editable box does not raise this signal by itself.
        TControlHook::Hook(control, SIGNAL(currentIndexChanged(int)), this,
                           [this, control] { TakeValue(control); });
        break;
    default:
        break;
    }
}

void TOptionsS::ShowValue(QObject* control) {
    switch (ControlKind(control)) {
    case TControlKind::Edit:
        SetQuietly(control, "text", Value());
        break;
    case TControlKind::ComboBox:
        // The entry with exactly this text; none when the list has no such entry.
        if (control->property("currentIndex").toInt() < 0 ||
            control->property("currentText").toString() != Value()) {
            // Covers both steps below, so the passing -1 is not reported as a change.
            QSignalBlocker block(control);
            // The selection is dropped first because setting "currentText" leaves a box that is
            // not editable as it was when no entry matches. With entries A and B and the value C,
            // nothing ends up selected.
            control->setProperty("currentIndex", -1);
            control->setProperty("currentText", Value());
        }
        break;
    default:
        break;
    }
}

void TOptionsS::TakeValue(QObject* sender) {
    switch (ControlKind(sender)) {
    case TControlKind::Edit:
        SetValueFrom(sender, sender->property("text").toString());
        break;
    case TControlKind::ComboBox:
        // A list left without a selection (emptied, say) chose nothing.
        if (sender->property("currentIndex").toInt() >= 0)
            SetValueFrom(sender, sender->property("currentText").toString());
        break;
    default:
        break;
    }
}

// --- sections

TOptionsBase::TOptionsBase(const QString& name) : name_(name) {}
// Options and subsections are freed with the section, so pointers handed out by the Add methods
// must not be used after it.
TOptionsBase::~TOptionsBase() = default;

// The returned pointer stays good while more options are added: the vector moves its unique_ptrs,
// not the options. Setting the default is silent, as a new option has no controls or subscribers
// yet.
TOptionsB* TOptionsBase::AddBoolean(const QString& name, bool def) {
    booleans_.push_back(std::make_unique<TOptionsB>(name));
    booleans_.back()->SetValue(def);
    return booleans_.back().get();
}

TOptionsI* TOptionsBase::AddInteger(const QString& name, int def) {
    integers_.push_back(std::make_unique<TOptionsI>(name));
    integers_.back()->SetValue(def);
    return integers_.back().get();
}

TOptionsS* TOptionsBase::AddString(const QString& name, const QString& def) {
    strings_.push_back(std::make_unique<TOptionsS>(name));
    strings_.back()->SetValue(def);
    return strings_.back().get();
}

// Subscribe calls the handler at once with the default, so it runs before the caller has the
// returned pointer. The section is the owner, and an option keeps one handler per owner.
TOptionsB* TOptionsBase::AddBoolean(const QString& name, bool def, TOptionsB::Handler handler) {
    TOptionsB* o = AddBoolean(name, def);
    o->Subscribe(this, std::move(handler));
    return o;
}

// After this first call a load is heard only when it changes the value: with default 5, a stored 5
// is silent and a stored 7 calls the handler.
TOptionsI* TOptionsBase::AddInteger(const QString& name, int def, TOptionsI::Handler handler) {
    TOptionsI* o = AddInteger(name, def);
    o->Subscribe(this, std::move(handler));
    return o;
}

TOptionsS* TOptionsBase::AddString(const QString& name, const QString& def, TOptionsS::Handler handler) {
    TOptionsS* o = AddString(name, def);
    o->Subscribe(this, std::move(handler));
    return o;
}

// The parent owns the new section. Names are not compared here, so keeping them different among
// siblings is up to the caller.
TOptionsBase* TOptionsBase::AddSection(const QString& name) {
    sections_.push_back(std::make_unique<TOptionsBase>(name));
    return sections_.back().get();
}

void TOptionsBase::SaveToNode(TXmlElement* element) const {
    // A named section writes into a child element of its own, an unnamed one straight into the
    // given element, which must not be null.
    if (!name_.isEmpty())
        element = element->AppendChild(name_);
    for (const auto& o : booleans_)
        element->ChildOrAppend(o->Name())->SetText(o->Value() ? QStringLiteral("True") : QStringLiteral("False"));
    for (const auto& o : integers_)
        element->ChildOrAppend(o->Name())->SetText(QString::number(o->Value()));
    for (const auto& o : strings_)
        element->ChildOrAppend(o->Name())->SetText(o->Value());
    for (const auto& s : sections_)
        s->SaveToNode(element);
}

// Whatever is absent or unreadable keeps its current value, so defaults have to be set before
// loading. When the section's own element is absent, its subsections are not visited either.
void TOptionsBase::LoadFromNode(const TXmlElement* element) {
    if (!element)
        return;
    if (!name_.isEmpty()) {
        element = element->FindChild(name_);
        if (!element)
            return;
    }
    // Each changed value reaches its controls and handlers at once, so a boolean's handler that
    // runs here still sees this section's integers, strings and subsections as they were before
    // the load.
    for (const auto& o : booleans_) {
        if (const TXmlElement* e = element->FindChild(o->Name()))
            if (const auto v = ReadBoolText(e->Text()))
                o->SetValue(*v);
    }
    for (const auto& o : integers_) {
        if (const TXmlElement* e = element->FindChild(o->Name())) {
            bool ok = false;
            const int v = e->Text().trimmed().toInt(&ok);
            // Stricter than an edit: a stored "12a" is passed over, not read as 0.
            if (ok)
                o->SetValue(v);
        }
    }
    // An element with empty text does set an empty string; only a missing element keeps the old
    // value.
    for (const auto& o : strings_) {
        if (const TXmlElement* e = element->FindChild(o->Name()))
            o->SetValue(e->Text());
    }
    // Subsections search inside this section's element, because the pointer was moved down to it
    // above.
    for (const auto& s : sections_)
        s->LoadFromNode(element);
}
