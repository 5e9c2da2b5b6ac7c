#pragma once
// Small helpers for page tests whose pages scroll or hold drop-downs and
// dialogs: a user scrolls a control into view before clicking it, picks a
// drop-down entry with the keyboard and confirms a dialog with its button.

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "pageharness.h"

namespace pageview {

// Scrolls the named Flickable so that the named item sits near the top of
// its view (as far as the content allows).
inline bool scrollTo(PageHarness& h, const QString& flickable, const QString& name)
{
    QQuickItem* view = h.item(flickable);
    QQuickItem* target = h.item(name);
    if (!view || !target)
        return false;
    auto* content = view->property("contentItem").value<QQuickItem*>();
    if (!content)
        return false;
    const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
    const qreal maxY = qMax<qreal>(0, view->property("contentHeight").toReal() - view->height());
    view->setProperty("contentY", qBound<qreal>(0, y - 60, maxY));
    QCoreApplication::processEvents();
    return true;
}

// Waits (bounded) until the named item is shown, scrolls to it and clicks it,
// as a user who waits for the page to show its controls.
inline bool clickIn(PageHarness& h, const QString& flickable, const QString& name)
{
    QQuickItem* it = h.item(name);
    if (!it || !QTest::qWaitFor([&] { return it->isVisible(); }, 3000))
        return h.click(name);  // reports why
    return scrollTo(h, flickable, name) && h.click(name);
}

// Types `text` key by key into the named field of the flickable, any
// character included (the harness's typeText sends Latin-1 only): once it
// shows, a click into it, all selected and deleted, then the keys.
inline bool typeIn(PageHarness& h, const QString& flickable, const QString& name, const QString& text)
{
    QQuickItem* it = h.item(name);
    if (!it || !clickIn(h, flickable, name))
        return false;
    it->forceActiveFocus();
    QMetaObject::invokeMethod(it, "selectAll");
    if (!h.awaitInput())
        return false;
    QTest::keyClick(h.window(), Qt::Key_Delete);
    for (int i = 0; i < text.size(); ++i) {
        const int n = text.at(i).isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, h.window(), Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
    QCoreApplication::processEvents();
    return h.text(name) == text;
}

// Chooses entry `index` of a drop-down the way a user does with the keyboard
// (each step emits "activated", as a choice by the user does).
inline bool choose(PageHarness& h, const QString& combo, int index)
{
    QQuickItem* box = h.item(combo);
    if (!box || !box->isEnabled() || !h.awaitInput())
        return false;
    box->forceActiveFocus();
    int current = box->property("currentIndex").toInt();
    for (int guard = 0; current != index && guard < 50; ++guard) {
        QTest::keyClick(h.window(), current < index ? Qt::Key_Down : Qt::Key_Up);
        current = box->property("currentIndex").toInt();
    }
    QCoreApplication::processEvents();
    return current == index;
}

// The engine's GlobalVariables singleton (the same object the pages use).
inline QObject* globals(PageHarness& h)
{
    QQmlComponent probe(h.engine());
    probe.setData("import QtQuick 2.15\nimport \"./content\"\nQtObject { property var g: GlobalVariables }\n",
                  QUrl(QStringLiteral("qrc:/globals_probe.qml")));
    QObject* o = probe.create();
    if (!o)
        return nullptr;
    QObject* g = o->property("g").value<QObject*>();
    delete o;
    return g;
}

}  // namespace pageview
