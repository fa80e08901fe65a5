#pragma once
#include <QByteArray>
#include <QString>

// The single-byte code page of the Russian systems the program is made for (Windows-1251),
// used on every platform for form bodies, URL-encoded credentials and the login's stored
// form. A character the code page lacks becomes '?'.
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);
