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
        evaluate(m_tools, QStringLiteral(R"((() => {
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

    // Runs the body of an async function in the front end, where `load(path)` imports one of its
    // modules, and returns what it returns as text ("failed: ..." when it throws).
    QString run(const QString &body)
    {
        evaluate(m_tools, QStringLiteral(R"((() => {
  window.probe.result = undefined;
  const load = path => import(new URL(path, location.href).href);
  const pause = ms => new Promise(done => setTimeout(done, ms));
  (async () => { %1 })().then(r => { window.probe.result = String(r); },
                               e => { window.probe.result = 'failed: ' + e; });
})())")
                              .arg(body));
        [[maybe_unused]] const bool answered = test::waitUntil(
            [&] { return evaluate(m_tools, QStringLiteral("typeof window.probe.result === 'string'")).toBool(); },
            30000);
        return evaluate(m_tools, QStringLiteral("window.probe.result")).toString();
    }

    // The front end's page target, once it has one.
    static constexpr char pageTarget[] = R"(const SDK = await load('core/sdk/sdk.js');
  let target;
  for (let i = 0; i < 500 && !(target = SDK.TargetManager.TargetManager.instance().mainTarget()); ++i) await pause(40);
)";

    // Through the tools' protocol, as the Sources panel's own breakpoints go: on a line (from 0)
    // of every script at url. Empty when set, else why not.
    QString setBreakpoint(const QString &url, int line)
    {
        return run(QLatin1String(pageTarget) + QStringLiteral(R"(
  const r = await target.debuggerAgent().invoke_setBreakpointByUrl({url: %1, lineNumber: %2});
  return r.getError() || '';)")
                                                   .arg(jsString(url))
                                                   .arg(line));
    }

    QString resume()
    {
        return run(QLatin1String(pageTarget) + QStringLiteral(R"(
  const r = await target.debuggerAgent().invoke_resume({});
  return r.getError() || '';)"));
    }

    // Whether the front end shows that its page went away ("DevTools was disconnected from the page").
    bool showsDisconnected()
    {
        return run(QStringLiteral(R"(const utils = await load('ui/legacy/components/utils/utils.js');
  return Boolean(utils.TargetDetachedDialog.TargetDetachedDialog.hideCrashedDialog);)")) == QStringLiteral("true");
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
