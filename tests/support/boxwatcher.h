#pragma once
// Closes the next modal message box from a timer and records what it showed.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tess::test {

struct SeenBox
{
    bool shown = false;
    QString text;
    // The line under the text (the file an error is about).
    QString detail;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool okOnly = false;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget *owner = nullptr;
};

// Closes the next modal box from a timer and records what it showed.
inline void closeNextBox(SeenBox &seen)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.shown = true;
        seen.text = box->text();
        seen.detail = box->informativeText();
        seen.caption = box->windowTitle();
        seen.icon = box->icon();
        seen.buttons = int(box->buttons().size());
        seen.okOnly = box->standardButtons() == QMessageBox::Ok;
        seen.modality = box->windowModality();
        seen.owner = box->parentWidget();
        box->button(QMessageBox::Ok)->click();
        timer->deleteLater();
    });
    timer->start(20);
}

} // namespace tess::test
