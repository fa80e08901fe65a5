#pragma once
// Typed options: named values (boolean, integer, string) that notify their subscribers and
// keep the on-screen controls bound to them in step. Options are grouped in sections that
// save themselves to, and load themselves from, XML elements.
//
// Controls are plain QObjects here so this layer needs no widget library: the kind of a
// control is told by its class (QCheckBox, QRadioButton, QPushButton, QToolButton, QLabel,
// QSlider, QSpinBox, QLineEdit, QComboBox) and its change signal is hooked by name. A hooked
// control writes its setting on every change of its state, whatever made it (a click, a key, a
// screen reader's action, the program), and is shown a setting's change without raising its own
// signals, so the two directions never loop.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/uMainThread.h"
#include "uXmlFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Sets the picture of a button from the skin's icon list. The window layer installs it; until
// then a picture index is only kept in the control's "imageIndex" property.
using TControlImageSetter = std::function<void(QObject* control, int imageIndex)>;
void SetControlImageSetter(TControlImageSetter setter);
void ApplyControlImage(QObject* control, int imageIndex);

// Kinds of controls the options know.
enum class TControlKind { Other, CheckBox, GlowButton, ToolButton, Image, TrackBar, Edit, Label, ComboBox };
TControlKind ControlKind(const QObject* control);

template <typename T> class TBaseOption : public QObject {
public:
    using Handler = std::function<void(const T&)>;

    explicit TBaseOption(const QString& name) : name_(name), value_() {}

    const QString& Name() const { return name_; }
    const T& Value() const { return value_; }

    // Equal values change nothing: no control is touched and no handler runs.
    void SetValue(const T& v) {
        AssertInMainThread();
        if (v == value_)
            return;
        value_ = v;
        Changed();
    }

    // One subscription per owner; the handler runs at once with the current value.
    void Subscribe(const void* owner, Handler handler) {
        AssertInMainThread();
        for (auto it = subscribers_.rbegin(); it != subscribers_.rend(); ++it)
            if (it->owner == owner)
                return;
        subscribers_.push_back({owner, handler});
        handler(value_);
    }

    void Unsubscribe(const void* owner) {
        AssertInMainThread();
        for (auto it = subscribers_.begin(); it != subscribers_.end(); ++it) {
            if (it->owner == owner) {
                subscribers_.erase(it);
                return;
            }
        }
    }

    bool IsSubscribed(const void* owner) const {
        for (const auto& s : subscribers_)
            if (s.owner == owner)
                return true;
        return false;
    }
    int SubscriberCount() const { return int(subscribers_.size()); }

    // With hook, the control's own change event is made to flow into the option (every time,
    // also for a control already bound). A control is shown the value once, when first bound.
    void BindControl(QObject* control, bool hook) {
        if (!control)
            return;
        if (hook)
            AttachControl(control);
        for (const auto& c : controls_)
            if (c == control)
                return;
        controls_.append(QPointer<QObject>(control));
        ShowValue(control);
    }

    // The handler a hooked control's change event calls, with the control as sender.
    virtual void TakeValue(QObject* sender) = 0;

protected:
    // Sets a value that came from a control. An edit is not shown the value it gave (an edit
    // holding "12a" keeps it while the option holds 0, and a cleared one stays empty); every
    // other bound control is.
    void SetValueFrom(QObject* sender, const T& v) {
        QObject* const outer = sender_;
        sender_ = sender;
        SetValue(v);
        sender_ = outer;
    }

    virtual void AttachControl(QObject*) {}
    virtual void ShowValue(QObject* control) = 0;

    // Bound controls first, in binding order, then subscribers, in subscription order.
    // A handler may unsubscribe (itself or others) while this runs: every subscriber present
    // at the start hears the change, unless unsubscribed meanwhile.
    virtual void Changed() {
        for (int i = 0; i < controls_.size(); ++i)
            if (QObject* c = controls_[i].data();
                c && !(c == sender_ && ControlKind(c) == TControlKind::Edit))
                ShowValue(c);
        const std::vector<TOptionsEventRec> snapshot = subscribers_;
        for (const TOptionsEventRec& s : snapshot)
            if (IsSubscribed(s.owner))
                s.handler(value_);
    }

private:
    struct TOptionsEventRec {
        const void* owner;
        Handler handler;
    };
    QString name_;
    T value_;
    std::vector<TOptionsEventRec> subscribers_;
    QList<QPointer<QObject>> controls_;
    QObject* sender_ = nullptr; // the control whose change is being taken
};

class TOptionsB : public TBaseOption<bool> {
public:
    using TBaseOption::TBaseOption;
    void TakeValue(QObject* sender) override;

protected:
    void AttachControl(QObject* control) override;
    void ShowValue(QObject* control) override;
};

class TOptionsI : public TBaseOption<int> {
public:
    using TBaseOption::TBaseOption;
    void TakeValue(QObject* sender) override;

protected:
    void AttachControl(QObject* control) override;
    void ShowValue(QObject* control) override;
};

class TOptionsS : public TBaseOption<QString> {
public:
    using TBaseOption::TBaseOption;
    void TakeValue(QObject* sender) override;

protected:
    void AttachControl(QObject* control) override;
    void ShowValue(QObject* control) override;
};

// Reads a boolean the way every file of the program does: first letter T or Y true, F or N
// false (either case); anything else leaves the value unknown.
std::optional<bool> ReadBoolText(const QString& text);

// A section of options. The root section has an empty name.
class TOptionsBase {
public:
    explicit TOptionsBase(const QString& name = QString());
    virtual ~TOptionsBase();
    TOptionsBase(const TOptionsBase&) = delete;
    TOptionsBase& operator=(const TOptionsBase&) = delete;

    const QString& Name() const { return name_; }

    TOptionsB* AddBoolean(const QString& name, bool def);
    TOptionsI* AddInteger(const QString& name, int def);
    TOptionsS* AddString(const QString& name, const QString& def);
    TOptionsB* AddBoolean(const QString& name, bool def, TOptionsB::Handler handler);
    TOptionsI* AddInteger(const QString& name, int def, TOptionsI::Handler handler);
    TOptionsS* AddString(const QString& name, const QString& def, TOptionsS::Handler handler);
    TOptionsBase* AddSection(const QString& name);

    void SaveToNode(TXmlElement* element) const;
    void LoadFromNode(const TXmlElement* element);

    const std::vector<std::unique_ptr<TOptionsB>>& Booleans() const { return booleans_; }
    const std::vector<std::unique_ptr<TOptionsI>>& Integers() const { return integers_; }
    const std::vector<std::unique_ptr<TOptionsS>>& Strings() const { return strings_; }
    const std::vector<std::unique_ptr<TOptionsBase>>& Sections() const { return sections_; }

private:
    QString name_;
    std::vector<std::unique_ptr<TOptionsB>> booleans_;
    std::vector<std::unique_ptr<TOptionsBase>> sections_;
    std::vector<std::unique_ptr<TOptionsI>> integers_;
    std::vector<std::unique_ptr<TOptionsS>> strings_;
};
