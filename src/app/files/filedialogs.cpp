#include "filedialogs.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeDatabase>

namespace tess {

namespace {

// Qt's own provider reads a file to guess its type, and some never answer (/proc/kmsg as
// root blocks the dialog for good): the name alone decides here.
class NameOnlyIconProvider final : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isDir())
            return icon(Folder);
        const QMimeType mime = mimeType(info);
        QIcon themed = QIcon::fromTheme(mime.iconName());
        if (themed.isNull())
            themed = QIcon::fromTheme(mime.genericIconName());
        return themed.isNull() ? icon(File) : themed;
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QFileIconProvider::type(info);
        return mimeType(info).comment();
    }

private:
    QMimeType mimeType(const QFileInfo &info) const
    {
        return m_mimeTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
    QMimeDatabase m_mimeTypes;
};

} // namespace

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
    NameOnlyIconProvider iconProvider;
    QFileDialog dialog(m_owner ? m_owner->window() : nullptr, QString(), m_initialDir);
    // Before the event loop runs: the folder's entries are typed as they arrive there.
    dialog.setIconProvider(&iconProvider);
    // Qt's own dialog: the same on every desktop, and one that tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(m_mode);
    // A typed name is taken whether or not the file exists; the action reports what fails.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter());
    dialog.setDefaultSuffix(QString());
    // The last file in full, while the dialog opens in the initial folder, which may be another.
    // Qt's public selectFile() would move the dialog to the file's folder, or, given the base
    // name only, point into the wrong one; its name box is the one place for a full path.
    if (!m_fileName.isEmpty()) {
        if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(m_fileName);
    }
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
