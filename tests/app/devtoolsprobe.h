#pragma once
// Looks into the developer tools' front end: what it receives from the engine (recorded on its
// way in) and what its Sources panel has for an address.

#include "pagescript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWebEnginePage>

namespace tess::test {

class DevToolsProbe
{
public:
    explicit DevToolsProbe(QWebEnginePage *tools)
        : m_tools(tools)
    {
    }

    // True once the front end is up and the probe sits in its message stream.
    bool install()
    {
        return test::waitUntil(
            [&] {
                return evaluate(m_tools, QStringLiteral(R"((() => {
  if (window.probe) return true;
  const api = window.DevToolsAPI;
  if (!api || !api.dispatchMessage) return false;
  const probe = window.probe = {seen: []};
  const dispatch = api.dispatchMessage.bind(api);
  api.dispatchMessage = m => {
    const text = typeof m === 'string' ? m : JSON.stringify(m);
    if (probe.seen.length < 20000) probe.seen.push(text);
    dispatch(m);
  };
  return true;
})())"))
                    .toBool();
            },
            30000);
    }

    // The messages the front end received since the probe was installed, those that hold `part`.
    QStringList seen(const QString &part)
    {
        return evaluate(m_tools, QStringLiteral("window.probe.seen.filter(m => m.includes(%1))").arg(jsString(part)))
            .toStringList();
    }

    // The text the front end has for the source at url, as its Sources panel shows it; empty
    // while it has none.
    QString sourceOf(const QString &url)
    {
        evaluate(m_tools,
            QStringLiteral(R"((() => {
  window.probe.source = undefined;
  import(new URL('models/workspace/workspace.js', location.href).href).then(async w => {
    const code = w.Workspace.WorkspaceImpl.instance().uiSourceCodeForURL(%1);
    window.probe.source = code ? String((await code.requestContent()).content) : '(no source for this address)';
  }).catch(e => { window.probe.source = 'failed: ' + e; });
})())")
                .arg(jsString(url)));
        [[maybe_unused]] const bool answered = test::waitUntil(
            [&] { return evaluate(m_tools, QStringLiteral("typeof window.probe.source === 'string'")).toBool(); },
            10000);
        const QString source = evaluate(m_tools, QStringLiteral("window.probe.source")).toString();
        return source;
    }

private:
    // A JavaScript string literal that stands for text.
    static QString jsString(const QString &text)
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).chopped(1).sliced(1);
    }

    QWebEnginePage *m_tools;
};

} // namespace tess::test
