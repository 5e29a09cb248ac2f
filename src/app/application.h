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

    // How often an exception reached the event loop. Failures travel as
    // values and are shown where they happen, so this stays 0; tests check it.
    int lastResortCatches() const { return m_lastResortCatches; }

private:
    int m_lastResortCatches = 0;
};
