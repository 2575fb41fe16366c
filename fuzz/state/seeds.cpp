// Writes well-formed state files into the directory given as the only argument.

#include "componentres.h"

#include <QFile>

#include <cstdio>

using namespace tess;

namespace {

void save(const QString &dir, const char *name, const QString &resourceName, const MemoRecord &r)
{
    QByteArray bytes;
    writeComponentRes(bytes, resourceName, r);
    QFile f(dir + u'/' + QString::fromLatin1(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", name);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);

    MemoRecord firstRun;
    firstRun.scrollBars = TScrollStyle::ssBoth;
    firstRun.color = 0x00424142;
    firstRun.font.color = 0x00C6C7C6;
    firstRun.lines = {QStringLiteral("<!doctype html>"), QStringLiteral("<html>"), QString(),
                      QStringLiteral("caf\u00e9"), QStringLiteral("\u4e2d\u6587")};
    save(dir, "first-run.dat", QStringLiteral("TMemo"), firstRun);

    MemoRecord everything;
    everything.name = QStringLiteral("Editor");
    everything.tag = 70000;
    everything.alignWithMargins = true;
    everything.cursor = -22;
    everything.hint = QStringLiteral("hint");
    everything.helpType = THelpType::htKeyword;
    everything.helpKeyword = QStringLiteral("kw");
    everything.helpContext = -5;
    everything.margins = {1, 2, 3, 4};
    everything.align = TAlign::alNone;
    everything.anchors = setOf(TAnchorKind::akRight, TAnchorKind::akBottom);
    everything.bevelEdges = 0;
    everything.biDiMode = TBiDiMode::bdRightToLeft;
    everything.parentBiDiMode = false;
    everything.color = 0x0000FF;
    everything.constraints = {10, 20, 1, 2};
    everything.parentCtl3D = false;
    everything.ctl3D = false;
    everything.parentDoubleBuffered = false;
    everything.doubleBuffered = true;
    everything.font.style = setOf(TFontStyle::fsBold, TFontStyle::fsStrikeOut);
    everything.font.pitch = TFontPitch::fpFixed;
    everything.font.orientation = 900;
    everything.imeMode = TImeMode::imHanguel;
    everything.imeName = QStringLiteral("ime");
    everything.lines = {QString(300, u'a')};
    everything.parentShowHint = false;
    everything.showHint = true;
    everything.touch.parentTabletOptions = false;
    everything.touch.tabletOptions = setOf(TTabletOption::toFlicks);
    everything.touch.interactiveGestures = 0;
    everything.explicitLeft = 7;
    everything.explicitHeight = 9;
    everything.isControl = true;
    save(dir, "everything.dat", QStringLiteral("TMemo"), everything);
    save(dir, "wide-header.dat", QStringLiteral("T\u00e9Memo"), firstRun);
    return 0;
}
