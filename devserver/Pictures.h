#pragma once
#include "HttpTypes.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>

class World;

// Pictures drawn on demand and kept in memory: userpics (initials on a colour of the person's
// own), media previews and captcha images. Paths served under the site host:
//   /pic/u/<uid>_<size>.jpg   userpic, size 50 (photo_rec), 100 (photo), 130 (photo_medium), 200 (photo_big)
//   /pic/v/<vid>.jpg          video still, /pic/p/<pid>_s.jpg and /pic/p/<pid>.jpg photo preview and photo
//   /images/question_<x>.gif  the service's "no photo" placeholder
class Pictures {
public:
    HttpResponse serve(World& world, const QByteArray& path);
    QByteArray captcha(const QByteArray& characters);

private:
    QByteArray cached(const QString& key, const std::function<QByteArray()>& render);

    std::mutex mutex;
    std::map<QString, QByteArray> cache;
};
