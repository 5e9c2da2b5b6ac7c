#pragma once
// Shared page state (GlobalVariables) for page tests: set before the page
// under test is created, read while it lives. Header only, for the tests
// that include it.

#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>
#include <cmath>

#include "pageharness.h"

namespace pagestate {

// Evaluates a JavaScript expression in the page's own context (where
// "GlobalVariables" is known); an error is a test failure at the caller.
inline QVariant eval(QQuickItem* page, const QString& expression, QString* error = nullptr)
{
    if (!page)
        return QVariant();
    QQmlExpression e(qmlContext(page), page, expression);
    QVariant value = e.evaluate();
    if (e.hasError() && error)
        *error = e.error().toString();
    if (value.userType() == qMetaTypeId<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    return value;
}

// The shared page state object of the harness's engine. It outlives the
// pages, so it can be read after a page moved on (also to a page that is
// not in the resources).
inline QObject* globals(PageHarness& h)
{
    static QPointer<QObject> cached;
    static const void* cachedEngine = nullptr;
    if (!cached || cachedEngine != h.engine()) {
        cached = eval(h.page(), QStringLiteral("GlobalVariables")).value<QObject*>();
        cachedEngine = h.engine();
    }
    return cached;
}

// A member of the shared page state.
inline QVariant global(PageHarness& h, const QString& member)
{
    QObject* g = globals(h);
    if (!g)
        return QVariant();
    QVariant value = g->property(member.toLatin1().constData());
    if (value.userType() == qMetaTypeId<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    return value;
}

// A list member as compact JSON text, e.g. ["a","b",""].
inline QString globalJson(PageHarness& h, const QString& member)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(global(h, member)).toJson(QJsonDocument::Compact));
}

// Lets the window lay out and draw the page once (positioners place their
// children when the window polishes before a frame).
inline void settle(PageHarness& h)
{
    QQuickWindow* w = h.window();
    if (!w)
        return;
    QSignalSpy swapped(w, &QQuickWindow::frameSwapped);
    w->update();
    swapped.wait(2000);
}

// Loads `page` in a fresh window after `state` was copied into the shared
// page state (so the page sees it when it is created).
inline bool loadWithState(PageHarness& h, const QString& page, const QVariantMap& state)
{
    if (!h.load(QStringLiteral("StateSetupPage.qml")))
        return false;
    QVariant ok;
    if (!QMetaObject::invokeMethod(h.page(), "apply", Q_RETURN_ARG(QVariant, ok),
                                   Q_ARG(QVariant, QVariant(state))))
        return false;
    h.loader()->setProperty("source", QUrl(QStringLiteral("qrc:/") + page));
    if (!h.waitForPage(page))
        return false;
    settle(h);
    return globals(h) != nullptr;
}

inline bool isFinite(const QQuickItem* item)
{
    return item && std::isfinite(item->x()) && std::isfinite(item->y());
}

// Whether the wizard's resources hold the page (pages of other branches may
// be missing in a partial build).
inline bool pageExists(const QString& page)
{
    return QFile::exists(QStringLiteral(":/") + page);
}

// After a click that moves on: the page asked for `page`, and shows it when
// the resources hold it. A page missing from the resources only costs its
// loader's warning, which is dropped here.
inline bool movedTo(PageHarness& h, QSignalSpy& spy, const QString& page)
{
    if (spy.isEmpty() || spy.first().value(0).toString() != page)
        return false;
    if (pageExists(page))
        return h.waitForPage(page);
    bool others = false;
    const QStringList warnings = PageHarness::takeQmlWarnings();
    for (const QString& w : warnings) {
        if (!w.contains(page)) {
            qWarning("%s", qPrintable(w));
            others = true;
        }
    }
    return !others;
}

// Writes the option file of the data folder ("configs/ZELVO.conf").
inline bool writeOptionFile(const QByteArray& content)
{
    const QString dir = PageHarness::dataFolder() + QStringLiteral("/configs");
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("/ZELVO.conf"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

}  // namespace pagestate
