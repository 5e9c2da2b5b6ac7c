#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class QJSEngine;
class QQmlEngine;

// The pages' side of the one masking (secrets.h): what a page shows of a
// device's or a program's words passes mask(), and the correction-stream
// field learns where the password stands from the same split that checks and
// writes the path.
class SecretText : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // `text` with every secret the program knows masked.
    Q_INVOKABLE static QString mask(const QString &text);
    // {begin, end} of the password in `text` (characters), or an empty map
    // when it has none yet.
    Q_INVOKABLE static QVariantMap passwordRange(const QString &text);
    // "" when `text` is a correction-stream path that reads one way; else
    // the words that say what is wrong with it.
    Q_INVOKABLE static QString pathProblem(const QString &text);
    // Adds the correction-stream path `text` to the secrets (a path typed).
    Q_INVOKABLE static void learnPath(const QString &text);

    // The QML singleton "SecretText" 1.0 (module SecretText).
    static void registerType();
};

namespace wizardlog {
// Masks every qDebug/qWarning/qCritical message before the handler that was
// installed before it (the default handler prints it). Once per process.
void installMaskingHandler();
}  // namespace wizardlog
