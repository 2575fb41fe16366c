/*
 * Sets up the application, checks the code page, builds the main window and runs the event loop.
 * An exception from the check or the window's construction ends in a fatal report.
 */
#include "application.h"
#include "autosave.h"
#include "codepage.h"
#include "form1.h"
#include "scenegraph.h"
#include "sessionend.h"
#include "statefile.h"

#include <QApplication>

#include <exception>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tess::chooseSceneGraphBackend();
    tess::Application::setDesktopIdentity();
    // Declared after app, so the window is destroyed before it.
    std::unique_ptr<tess::TForm1> form;
    try {
        // An unusable code page setting is reported now, not at the first save.
        tess::CodePage::system();
        form = std::make_unique<tess::TForm1>(&tess::stateFilePath);
    } catch (const std::exception &e) {
        return tess::Application::fatalReport(e);
    }
    tess::endWithSession(*form->autoSave());
    form->show();
    return app.exec();
}
