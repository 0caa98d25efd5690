#pragma once
// TfrmSplash: the borderless "Loading Kestrova" window shown while the client starts.
#include <QWidget>

class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);
};
