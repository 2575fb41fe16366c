#include "filedialogs.h"

#include <QDir>
#include <QFileInfo>

namespace tess {

QString TFileDialog::filter()
{
    return QStringLiteral("TXT(*.txt)");
}

TFileDialog::TFileDialog(QWidget *owner, QFileDialog::AcceptMode mode)
    : QObject(owner)
    , m_owner(owner)
    , m_mode(mode)
{
}

bool TFileDialog::execute()
{
    QFileDialog dialog(m_owner ? m_owner->window() : nullptr, QString(), m_initialDir);
    // Qt's own dialog: the same on every desktop, and one that tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(m_mode);
    // A typed name is taken whether or not the file exists; the action reports what fails.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter());
    dialog.setDefaultSuffix(QString());
    // The last file is offered where Qt's dialog can offer it: in its own folder, which the
    // dialog moves to. Its name alone in the initial folder would point to another file.
    if (!m_fileName.isEmpty())
        dialog.selectFile(m_fileName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    m_fileName = QDir::cleanPath(QFileInfo(chosen.first()).absoluteFilePath());
    QDir::setCurrent(QFileInfo(m_fileName).absolutePath());
    return true;
}

} // namespace tess
