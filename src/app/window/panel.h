#pragma once

#include <QWidget>

namespace tess {

// A plain container; never takes the focus.
class TPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TPanel(QWidget *parent = nullptr);
};

} // namespace tess
