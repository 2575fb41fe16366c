// Writes well-formed state files into the directory given as the only argument.

#include "componentres.h"
#include "editordefaults.h"
#include "statetestutil.h"

#include <QFile>

#include <cstdio>

using namespace tess;

namespace {

// The record is encoded in memory first, so a short write shows up as a size mismatch. A failure
// goes to stderr only: the remaining files are still attempted and the exit code stays 0.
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

    MemoRecord firstRun = firstRunRecord(96);
    // One added line stays within Latin-1, the other lies outside it.
    firstRun.lines += {QStringLiteral("caf\u00e9"), QStringLiteral("\u4e2d\u6587")};
    save(dir, "first-run.dat", QStringLiteral("TMemo"), firstRun);

    MemoRecord everything = test::everyPropertyChanged();
    // Must be saved before the record is altered in place for the next file.
    save(dir, "everything.dat", QStringLiteral("TMemo"), everything);
    // Unaligned, so the anchors decide which explicit bounds are written.
    everything.align = TAlign::alNone;
    everything.anchors = setOf(TAnchorKind::akRight, TAnchorKind::akBottom);
    save(dir, "unaligned.dat", QStringLiteral("TMemo"), everything);
    // Same record as first-run.dat, so only the non-ASCII resource name differs.
    save(dir, "wide-header.dat", QStringLiteral("T\u00e9Memo"), firstRun);
    return 0;
}
