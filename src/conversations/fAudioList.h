#pragma once
// The audio picker: the user's recordings with the columns "Исполнитель" and "Название" and a
// filter box above. It asks the service for "audio.get" when made.

#include "conversations/uMediaBase.h"

class TPickerList;

class TfrmAudioList : public TMediaSelectForm {
    Q_OBJECT
public:
    explicit TfrmAudioList(TMediaRequests* requests, QWidget* parent = nullptr);

    TPickerList* List() const { return list_; }
    void ReadAnswer(const QByteArray& body) override;

protected:
    void PreviewDownloaded(qint32) override {}
    void showEvent(QShowEvent* event) override;

private:
    TPickerList* list_;
};
