#pragma once
// Reading the profile card's table back in tests.
#include "platform/richtext/uRichView.h"

#include <QStringList>
#include <QTextTable>

// The rows of the view's tables as "label|value"; empty when there is no table.
inline QStringList CardTableRows(TRichView* view) {
    QStringList rows;
    for (QTextFrame* frame : view->Document()->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        for (int r = 0; r < table->rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < table->columns(); ++c) {
                QTextCursor cursor = table->cellAt(r, c).firstCursorPosition();
                cursor.setPosition(table->cellAt(r, c).lastPosition(), QTextCursor::KeepAnchor);
                cells << cursor.selectedText();
            }
            rows << cells.join(u'|');
        }
    }
    return rows;
}
