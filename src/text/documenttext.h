#pragma once
// The editor pane keeps its text in a QTextDocument, which uses U+2029 as its block
// separator and splits blocks at U+FDD0 and U+FDD1 (frame markers). These functions map
// the editor text to the document's raw text and back, one to one: each CR LF is a block
// separator, and those three characters (and the stand-ins used for them) are replaced
// by noncharacters the document treats as plain text.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace tess {

class CodePage;

struct DocumentText
{
    QString raw;               // for QTextDocument, blocks separated by U+2029
    qsizetype editorLength;    // length of the normalised editor text it stands for
    bool cutAtNul;             // the input held a U+0000; raw stops before it
};

// Normalises line breaks as set text does (CR LF, lone CR, lone LF), stops at the first U+0000.
DocumentText toDocumentText(QStringView editorText);

// Maps the document's raw text (toRawText() or one block's text) back to editor text.
// blockSeparators, when known (the block count less one), saves counting them.
QString fromDocumentText(QStringView raw, qsizetype blockSeparators = -1);

// raw with each stand-in shown as the character it stands for and block separators as LF, unit
// for unit, so that positions stay the document's. A quoted character keeps its quote: the one
// place where the two differ.
QString shownDocumentText(QString raw);

// The editor text raw stands for, in codePage: mapped and converted in one pass, without
// the editor text ever being held whole.
QByteArray documentTextToBytes(QStringView raw, const CodePage &codePage, qsizetype blockSeparators = -1);

} // namespace tess
