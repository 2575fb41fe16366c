#include "documentpage.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QWebEngineView>

namespace tess {

DocumentPage::DocumentPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
}

QString DocumentPage::dialogTitle()
{
    return QStringLiteral("This page says");
}

QWidget *DocumentPage::dialogParent() const
{
    QWidget *view = QWebEngineView::forPage(this);
    return view ? view->window() : nullptr;
}

void DocumentPage::javaScriptAlert(const QUrl &, const QString &msg)
{
    QMessageBox box(QMessageBox::Information, dialogTitle(), msg, QMessageBox::Ok, dialogParent());
    // What a script shows is text, never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool DocumentPage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    QMessageBox box(QMessageBox::Question, dialogTitle(), msg, QMessageBox::Ok | QMessageBox::Cancel,
                    dialogParent());
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ok;
}

bool DocumentPage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue,
                                    QString *result)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(dialogTitle());
    dialog.setLabelText(msg);
    dialog.setTextValue(defaultValue);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *result = dialog.textValue();
    return true;
}

} // namespace tess
