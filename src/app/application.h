// The application object: its title and the standard error box for any
// failure that no handler catches.
#pragma once

#include <QApplication>

class Application : public QApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Application)

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
