#pragma once
// Runs a script in a page and waits for its result, as the engine's own tests do.

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

namespace tess::test {

// A page that never answers yields an invalid value, which no comparison accepts.
inline QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("no answer from the page to: %s", qPrintable(script));
    return result;
}

} // namespace tess::test
