#pragma once
// The video picker: the user's videos with a preview and the title, a filter box above. It
// asks the service for "video.get" when made; previews come from their files or are downloaded
// into them.

#include "conversations/uMediaBase.h"

class TPickerList;

class TfrmVideoList : public TMediaSelectForm {
    Q_OBJECT
public:
    explicit TfrmVideoList(TMediaRequests* requests, QWidget* parent = nullptr);

    TPickerList* List() const { return list_; }
    void ReadAnswer(const QByteArray& body) override;

protected:
    void PreviewDownloaded(qint32 id) override;
    void showEvent(QShowEvent* event) override;

private:
    TPickerList* list_;
};
