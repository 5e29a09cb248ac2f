// Argos Translate's settings panel: the Python environment it runs in.
#pragma once

#include "app/panels/enginesettingspanel.h"

#include <functional>

class QLabel;
class QLineEdit;

class ArgosSettingsPanel : public EngineSettingsPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArgosSettingsPanel)

public:
    ArgosSettingsPanel(const EngineDescriptor &engine, QWidget *parent);
    ~ArgosSettingsPanel() override;

    void startUp(const StartupPaths &paths, const Settings &settings) override;
    void fillValues(EngineSettings &settings) const override;
    QWidget *fieldFor(const QString &key) const override;
    bool handleProblem(const SettingsProblem &problem) override;
    bool handleLineFailure(const QString &boxText) override;

    // The Change... button: a folder dialog; a folder without an interpreter is refused.
    void choosePythonFolder();

private:
    QLineEdit *m_editPython = nullptr;
    QLabel *m_pythonNote = nullptr; // why a chosen Python folder was refused
};
