#pragma once
// The main window's Open and Save dialog components: each remembers the file it returned
// last and opens in that file's folder, before the first choice in the folder it is given.

#include <QFileDialog>
#include <QObject>
#include <QString>

namespace tess {

class TFileDialog : public QObject
{
    Q_OBJECT
public:
    // The one file type offered: label "TXT(*.txt)", pattern *.txt.
    static QString filter();

    // The full path the dialog returned when last confirmed; empty before that.
    const QString &fileName() const { return m_fileName; }
    void setInitialDir(const QString &dir) { m_initialDir = dir; }

    // Shows the dialog modally over the owner's window. True when the user confirmed a file
    // (fileName() then holds its full path and its folder becomes the current directory),
    // false on cancel.
    bool execute();

protected:
    TFileDialog(QWidget *owner, QFileDialog::AcceptMode mode);

private:
    QWidget *m_owner;
    QFileDialog::AcceptMode m_mode;
    QString m_fileName;
    QString m_initialDir;
};

class TOpenDialog : public TFileDialog
{
    Q_OBJECT
public:
    explicit TOpenDialog(QWidget *owner)
        : TFileDialog(owner, QFileDialog::AcceptOpen)
    {
    }
};

// Asks nothing itself before an existing file is chosen: the Save action asks once, about
// the file it will really write.
class TSaveDialog : public TFileDialog
{
    Q_OBJECT
public:
    explicit TSaveDialog(QWidget *owner)
        : TFileDialog(owner, QFileDialog::AcceptSave)
    {
    }
};

} // namespace tess
