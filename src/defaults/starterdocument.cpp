/*
 * Builds the small HTML page, with a jQuery script tag, whose lines firstRunRecord puts in the
 * pane.
 */
#include "starterdocument.h"

namespace tess {

QStringList starterDocumentLines()
{
    // Both values go in at one pass, so a percent sign in the first could not be taken for a
    // marker; the path brings its own slash.
    const QString script = QStringLiteral("<script type=\"text/javascript\" src=\"http://%1%2\"></script>")
                               .arg(StarterLibraryHost, StarterLibraryPath);
    return {
        QStringLiteral("<!doctype html>"),
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<title></title>"),
        script,
        QStringLiteral("</head>"),
        QStringLiteral("<body style=\"font-size:14.8px\">"),
        QStringLiteral("Edit -> F5<hr/>"),
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
        QString(),
        QStringLiteral("<script type=\"text/javascript\">"),
        QStringLiteral("    alert($(document).text());"),
        QStringLiteral("</script>"),
    };
}

} // namespace tess
