#pragma once
#include "core/uLog.h"

#include <QTextEdit>
#include <QWidget>

// The trace's window: every line starts with the bracketed time and thread mark in bold blue,
// followed by the text in plain style. Opened only by the --log command-line option.
class TfrmFullLog : public QWidget, public ILogSink {
    Q_OBJECT
public:
    explicit TfrmFullLog(QWidget* parent = nullptr);
    ~TfrmFullLog() override;

    void AppendLogLine(const QString& prefix, const QString& text) override;
    // Centres the window on another one (the main window).
    void CenterOn(const QWidget* other);
    QTextEdit* View() const { return view_; }

private:
    QTextEdit* view_;
};
