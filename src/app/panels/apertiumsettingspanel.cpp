// Apertium's settings panel.
#include "app/panels/apertiumsettingspanel.h"

#include "i18n/textlookup.h"

#include <QGridLayout>
#include <QLabel>

ApertiumSettingsPanel::ApertiumSettingsPanel(const EngineDescriptor &engine, QWidget *parent)
    : EngineSettingsPanel(engine, QStringLiteral("Apertium"), parent)
{
    // The hint takes row 1 across all three columns.
    auto *hint
        = new QLabel(TextLookup::text(QStringLiteral("Apertium translates offline with the language pairs "
                                                     "installed from Debian's packages.")),
            this);
    hint->setWordWrap(true);
    grid()->addWidget(hint, 1, 0, 1, 3);
    // The shared rows are appended after the hint, so they sit below it.
    addSharedRows();
}

ApertiumSettingsPanel::~ApertiumSettingsPanel() = default;
