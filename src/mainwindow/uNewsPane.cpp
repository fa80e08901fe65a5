#include "uNewsPane.h"

#include "conversations/uRichViewUtils.h"
#include "conversations/uSmiles.h"
#include "core/uObjectID.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"
#include "images/uFonts.h"
#include "images/uUserpic.h"
#include "platform/richtext/uRichView.h"

#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextTable>
#include <QVBoxLayout>

namespace {
const QColor kNewsBackground(242, 255, 226);
const QColor kEntryLine(200, 200, 200);
constexpr int kUserpicCellWidth = 34;
} // namespace

TNewsPane::TNewsPane(TRVStyle* style, QWidget* parent)
    : QWidget(parent), style_(style), userpics_(std::make_unique<TUserImageList>()) {
    setAccessibleName(QStringLiteral("Статусы"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    StatusPanel = new QWidget(this);
    StatusPanel->setFixedHeight(80);
    auto* panel = new QVBoxLayout(StatusPanel);
    panel->setContentsMargins(6, 4, 6, 2);
    panel->setSpacing(2);
    lblCaption = new QLabel(QStringLiteral("Мой статус:"), StatusPanel);
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    panel->addWidget(lblCaption);

    StatusBox = new TRichEdit(style, StatusPanel);
    StatusBox->setObjectName(QStringLiteral("StatusBox"));
    StatusBox->setAccessibleName(QStringLiteral("Мой статус"));
    StatusBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StatusBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StatusBox->setFrameShape(QFrame::StyledPanel);
    StatusBox->setTabChangesFocus(true);
    StatusBox->installEventFilter(this);
    lblCaption->setBuddy(StatusBox);
    panel->addWidget(StatusBox, 1, Qt::AlignVCenter);

    auto* info = new QHBoxLayout;
    info->setContentsMargins(0, 0, 0, 0);
    lblTime = new QLabel(StatusPanel);
    lblTime->setAccessibleName(QStringLiteral("Время статуса"));
    lblTime->setFont(TahomaFont(7));
    QPalette grey = lblTime->palette();
    grey.setColor(QPalette::WindowText, QColor(180, 180, 180));
    lblTime->setPalette(grey);
    btnSend = new QPushButton(QStringLiteral("Отправить"), StatusPanel);
    btnSend->setAccessibleName(btnSend->text());
    btnSend->setCursor(Qt::PointingHandCursor);
    btnSend->hide();
    info->addWidget(lblTime, 1);
    info->addWidget(btnSend);
    panel->addLayout(info);
    layout->addWidget(StatusPanel);

    auto* separator = new QFrame(this);
    separator->setFixedHeight(5);
    layout->addWidget(separator);

    NewsView = new TRichView(style, this);
    NewsView->setObjectName(QStringLiteral("NewsView"));
    NewsView->setAccessibleName(QStringLiteral("Статусы друзей"));
    NewsView->setFrameShape(QFrame::NoFrame);
    QPalette news = NewsView->viewport()->palette();
    news.setColor(QPalette::Base, kNewsBackground);
    NewsView->viewport()->setPalette(news);
    NewsView->viewport()->setAutoFillBackground(true);
    layout->addWidget(NewsView, 1);

    connect(StatusBox, &QTextEdit::textChanged, this, [this] {
        if (!reloading_)
            StatusChanged();
    });
    connect(btnSend, &QPushButton::clicked, this, &TNewsPane::SendStatus);
    NewsView->OnPictureClick = [this](TRichView*, const TRVItem& item) {
        bool ok = false;
        const qint32 uid = item.Tag.toInt(&ok);
        TUser* author = ok ? FindUser(AllUsers(), uid) : nullptr;
        if (author && OnAuthorClicked)
            OnAuthorClicked(author);
    };
    NewsView->OnVScroll = [this](TRichView*) { NewsScrolled(); };
}

TNewsPane::~TNewsPane() = default;

QString TNewsPane::StatusText() const { return StatusBox->toPlainText(); }

bool TNewsPane::Edited() const {
    const QString t = StatusText();
    const TStatus* s = OwnStatus ? OwnStatus() : nullptr;
    return (!s || t != s->Text) && !t.isEmpty() && t != Placeholder;
}

void TNewsPane::StatusChanged() {
    StatusPanel->setFixedHeight(StatusBox->DocumentHeight() + 50);
    const TStatus* s = OwnStatus ? OwnStatus() : nullptr;
    const bool edited = Edited();
    btnSend->setVisible(edited);
    if (edited)
        lblTime->setText(QStringLiteral("Осталось %1").arg(MaxStatusLength - int(StatusText().size())));
    else if (s)
        lblTime->setText(RelativeTimeText(LocalTimeOf(s->Time())));
    else
        lblTime->setText(QStringLiteral("Статус не установлен"));
}

void TNewsPane::ReloadStatus() {
    const TStatus* s = OwnStatus ? OwnStatus() : nullptr;
    reloading_ = true;
    StatusBox->Clear();
    StatusBox->setPlainText(s ? s->Text : Placeholder);
    lblTime->setText(s ? RelativeTimeText(LocalTimeOf(s->Time())) : QString());
    reloading_ = false;
    StatusChanged();
}

void TNewsPane::SendStatus() {
    const QString text = StatusText();
    if (OnSendStatus)
        OnSendStatus(text);
    ReloadStatus();
}

void TNewsPane::SetBoxMargins(int pixels) { StatusBox->setContentsMargins(pixels, 0, pixels, 0); }

bool TNewsPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched != StatusBox)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        SetBoxMargins(3);
        if (StatusText() == Placeholder) {
            reloading_ = true;
            StatusBox->Clear();
            reloading_ = false;
        }
        break;
    case QEvent::FocusOut:
        if (!StatusText().trimmed().isEmpty()) {
            SetBoxMargins(0);
        } else {
            StatusBox->setPlainText(Placeholder);
        }
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            StatusBox->selectAll();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!btnSend->isHidden())
                SendStatus();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TNewsPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible())
        StatusChanged();
}

void TNewsPane::ClearNews() {
    NewsView->Clear();
    userpics_->Clear();
}

void TNewsPane::AddEntry(TUser* author, TStatus* status) {
    TRVDocument* doc = NewsView->Document();
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, kUserpicCellWidth),
                                      QTextLength(QTextLength::PercentageLength, 100)});
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    TRVWriter writer = doc->Writer();
    QTextTable* table = writer.AddTable(1, 2, format);
    const int index = userpics_->ImageIndexOf(author);
    const QImage picture = index >= 0 ? userpics_->Image(index) : QImage();
    TRVWriter pictureCell = doc->CellWriter(table, 0, 0);
    pictureCell.AddPicture(TRVPictureRef::create(picture), author->FullName, TRVVAlign::Baseline, true, 0,
                           QString::number(author->ID()), true);
    TRVWriter textCell = doc->CellWriter(table, 0, 1);
    textCell.AddText(author->FullName, MainTwitterName, true);
    textCell.AddText(status->Text, MainNormalText, true);
    textCell.AddText(RelativeTimeText(LocalTimeOf(status->Time())), MainSmallGray, true);
    doc->Writer().AddBreak(1, Qt::SolidLine, kEntryLine);
}

void TNewsPane::Rebuild(const std::vector<TStatus*>& statuses, bool endReached) {
    StatusBox->blockSignals(true);
    const int scroll = NewsView->VScrollPos();
    auto scrollHandler = std::move(NewsView->OnVScroll);
    NewsView->OnVScroll = nullptr;
    NewsView->BeginUpdate();
    ClearNews();
    for (auto it = statuses.rbegin(); it != statuses.rend(); ++it)
        if (TUser* author = GetOrCreateUser((*it)->ContactID))
            AddEntry(author, *it);
    if (!endReached)
        NewsView->Document()->Writer().AddText(QStringLiteral("Подгружаем статусы…"), MainSmallGray, true,
                                               MainCentered);
    NewsView->EndUpdate();
    NewsView->Format();
    RefreshLinks(NewsView, LinkStyleProvider(style_));
    TRichViewSmiles(NewsView).InsertSmileys(0);
    NewsView->SetVScrollPos(scroll);
    NewsView->OnVScroll = std::move(scrollHandler);
    StatusBox->blockSignals(false);
    if (btnSend->isHidden())
        ReloadStatus();
}

void TNewsPane::NewsScrolled() {
    const int position = NewsView->VScrollPos();
    if (position != 0 && position == NewsView->VScrollMax() && OnOlderWanted)
        OnOlderWanted();
}
