#pragma once
// The one way failures reach the user: the error box, and the fatal report for a
// failure before the main window exists.

#include <QString>

#include <exception>

class QObject;
class QWidget;

namespace tess {

class Exception;

class Application
{
public:
    // The title of every error box, derived from the executable's file name.
    static QString title();
    static QString titleFromPath(const QString &executablePath);

    // Appends a full stop unless the text is empty or ends in U+002E or below.
    static QString withFullStop(const QString &text);

    // The catch point of every handler: ends a drag in progress, then shows the error.
    static void handleException(QObject *sender, std::exception_ptr error);
    static void showException(const Exception &error);

    // Runs a handler and reports what it raises; returns false when it raised.
    template <typename F>
    static bool guard(QObject *sender, F &&handler)
    {
        try {
            handler();
            return true;
        } catch (...) {
            handleException(sender, std::current_exception());
            return false;
        }
    }

    // The window icon and the desktop entry name the desktop matches the running program with.
    static void setDesktopIdentity();

    // The text of the report for an error that escapes before the message loop.
    static QString fatalReportText(const std::exception &error);
    // Shows that report ("Application Error") and gives the exit code to end with.
    static int fatalReport(const std::exception &error);

private:
    static QWidget *boxOwner();
    // detail, when there is one, goes under the text (the file an error is about).
    static void messageBox(QWidget *owner, const QString &text, const QString &caption, bool fatal,
                           const QString &detail = {});
};

} // namespace tess
