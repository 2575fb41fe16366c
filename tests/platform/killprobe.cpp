// Saves two contents over one file in turn, for ever, until it is killed: the writer
// whose every moment the kill test tries.
//   killprobe text|text-named|text-in-place|state|state-named PATH
// text-in-place runs as a user other than root, when started as root, so that a read-only
// folder keeps its temporaries out.

#include "atomicfile.h"
#include "codepage.h"
#include "componentres.h"
#include "killprobe.h"
#include "statefile.h"

#include <grp.h>
#include <unistd.h>

using namespace tess;

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const QString mode = QString::fromLatin1(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const CodePage cp = CodePage::fromNumber(1252);
    if (mode == QStringLiteral("text-in-place") && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(probe::otherUser, probe::otherUser, probe::otherUser) != 0 ||
         ::setresuid(probe::otherUser, probe::otherUser, probe::otherUser) != 0))
        return 3;
    const bool named = mode.endsWith(QStringLiteral("-named"));
    const auto kind = named ? detail::TemporaryKind::Named : detail::TemporaryKind::Unnamed;
    for (unsigned long round = 0;; ++round) {
        const bool first = round % 2 == 1;
        if (mode.startsWith(QStringLiteral("text"))) {
            detail::writeFileAtomically(path, cp.encode(probe::text(first)), kind);
        } else if (named) {
            AtomicFile file(path, kind);
            writeComponentRes(file.device(), QStringLiteral("TMemo"), probe::record(first));
            file.commit();
        } else {
            saveStateFile(path, probe::record(first));
        }
    }
}
