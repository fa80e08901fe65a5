#include "fOptions.h"

#include "images/uFonts.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Настройки Taq"));
    setFont(WindowFont());
    setFixedSize(534, 336);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("TfrmOptions { background: white; }"));

    auto* layout = new QVBoxLayout(this);
    Pages = new QStackedWidget(this);
    for (int i = 0; i < PageCount; ++i) {
        auto* page = new QWidget(Pages);
        page->setObjectName(PageCaption(i));
        auto* pageLayout = new QVBoxLayout(page);
        auto* caption = new QLabel(PageCaption(i), page);
        QFont font = caption->font();
        font.setBold(true);
        caption->setFont(font);
        pageLayout->addWidget(caption);
        pageLayout->addStretch(1);
        Pages->addWidget(page);
    }
    layout->addWidget(Pages);
}

QString TfrmOptions::PageCaption(int index) {
    static const char16_t* const captions[PageCount] = {u"Общие", u"Список контактов", u"Оповещение",
                                                        u"Звуки", u"Подключение"};
    return index >= 0 && index < PageCount ? QString::fromUtf16(captions[index]) : QString();
}

void TfrmOptions::ShowPage(int index) {
    if (index >= 0 && index < PageCount)
        Pages->setCurrentIndex(index);
    show();
    raise();
    activateWindow();
}

int TfrmOptions::CurrentPage() const {
    return Pages->currentIndex();
}
