/*
 * Builds the window and runs the event loop; a standard exception during construction becomes a
 * fatal report that supplies the exit code.
 */
#include "application.h"
#include "form1.h"
#include "sessionend.h"

#include <QApplication>

#include <exception>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::unique_ptr<tess::TForm1> form;
    try {
        form = std::make_unique<tess::TForm1>(QString());
    } catch (const std::exception &e) {
        return tess::Application::fatalReport(e);
    }
    tess::endWithSession(form.get());
    form->show();
    return app.exec();
}
