// Apertium's settings panel: nothing to set, a hint where its pairs come from.
#pragma once

#include "app/panels/enginesettingspanel.h"

class ApertiumSettingsPanel : public EngineSettingsPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApertiumSettingsPanel)

public:
    ApertiumSettingsPanel(const EngineDescriptor &engine, QWidget *parent);
    ~ApertiumSettingsPanel() override;
};
