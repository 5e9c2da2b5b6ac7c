/*
 * Gives QML pages and Qt's logging one shared masking, converting between QString and the UTF-8
 * bytes that the secrets functions work on. Pages call the static methods through the registered
 * singleton. Log messages pass through maskingHandler(), which hands the masked text to the
 * handler saved in g_next.
 */
#include "secrettext.h"

#include <QQmlEngine>

#include "secrets.h"

QString SecretText::mask(const QString &text)
{
    return QString::fromStdString(secrets::mask(text.toStdString()));
}

// Each offset is found by decoding the bytes before it and measuring the result: in "é:pw", begin
// at byte 3 becomes character 2.
QVariantMap SecretText::passwordRange(const QString &text)
{
    const std::string bytes = text.toStdString();
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!secrets::passwordSpan(bytes, begin, end))
        return {};
    // Byte offsets become the page's character offsets.
    const int b = QString::fromStdString(bytes.substr(0, begin)).size();
    const int e = QString::fromStdString(bytes.substr(0, end)).size();
    return {{QStringLiteral("begin"), b}, {QStringLiteral("end"), e}};
}

QString SecretText::pathProblem(const QString &text)
{
    secrets::CorrectionPath parts;
    return QString::fromStdString(secrets::splitCorrectionPath(text.toStdString(), parts));
}

void SecretText::learnPath(const QString &text) { secrets::addCorrectionPath(text.toStdString()); }

void SecretText::registerType()
{
    qmlRegisterSingletonType<SecretText>("SecretText", 1, 0, "SecretText",
                                         [](QQmlEngine *, QJSEngine *) -> QObject * {
                                             return new SecretText;
                                         });
}

namespace wizardlog {

namespace {
QtMessageHandler g_next = nullptr;

void maskingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_next(type, context, SecretText::mask(message));
}
}  // namespace

void installMaskingHandler()
{
    // A second install would save maskingHandler as its own successor and recurse endlessly.
    if (g_next)
        return;
    g_next = qInstallMessageHandler(maskingHandler);
}

}  // namespace wizardlog
