// The main window's toolbar of large buttons.
#include "app/maintoolbar.h"

#include "i18n/textlookup.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

#include <algorithm>

MainToolbar::MainToolbar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("toolbar"));
    // Matches the 90-pixel height each button gets in addButton, so the buttons fill the row
    // exactly.
    setFixedHeight(90);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Alt keys in English: the menus have F, E, T and H; the toolbar L, S, N,
    // R and P. Each language file picks its own.
    QToolButton *load = addButton(QStringLiteral("loadButton"), TextLookup::text(QStringLiteral("&Load...")),
        TextLookup::text(QStringLiteral("Load from file")), QStringLiteral("load"));
    QToolButton *save = addButton(QStringLiteral("saveButton"), TextLookup::text(QStringLiteral("&Save...")),
        TextLookup::text(QStringLiteral("Save to file")), QStringLiteral("save"));
    m_settings = addButton(QStringLiteral("settingsButton"), TextLookup::text(QStringLiteral("Setti&ngs")),
        TextLookup::text(QStringLiteral("Settings")), QStringLiteral("settings"));
    // Checkable so that setSettingsShown can show the Settings menu entry's check mark as a
    // pressed state.
    m_settings->setCheckable(true);
    m_translate = addButton(QStringLiteral("translateButton"), TextLookup::text(QStringLiteral("T&ranslate")),
        TextLookup::text(QStringLiteral("Translate")), QStringLiteral("translate"));
    m_stop = addButton(QStringLiteral("stopButton"), TextLookup::text(QStringLiteral("STO&P")),
        TextLookup::text(QStringLiteral("Stop")), QStringLiteral("stop"));
    // STOP stays hidden until setRunning(true) swaps it in for Translate in the same place in the
    // row.
    m_stop->hide();
    // The stretch after the last button keeps the row packed to the left however wide the window
    // is.
    layout->addStretch(1);

    connect(load, &QToolButton::clicked, this, &MainToolbar::loadClicked);
    connect(save, &QToolButton::clicked, this, &MainToolbar::saveClicked);
    connect(m_settings, &QToolButton::clicked, this, &MainToolbar::settingsClicked);
    connect(m_translate, &QToolButton::clicked, this, &MainToolbar::translateClicked);
    connect(m_stop, &QToolButton::clicked, this, &MainToolbar::stopClicked);
}

MainToolbar::~MainToolbar() = default;

// Relies on the constructor having set the QHBoxLayout first, since layout() returns it; the order
// of the calls sets the buttons' order from left to right.
QToolButton *MainToolbar::addButton(
    const QString &name, const QString &caption, const QString &hint, const QString &icon)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setAccessibleDescription(hint);
    // The icon name picks an SVG from the resources, e.g. "load" gives ":/icons/load.svg".
    button->setIcon(QIcon(QStringLiteral(":/icons/") + icon + QStringLiteral(".svg")));
    button->setIconSize(QSize(64, 64));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // As wide as the caption needs, so that none is cut short ("Einstellungen").
    button->setFixedSize(std::max(80, button->sizeHint().width()), 90);
    // Reached by Tab only, so a click on a button leaves the keyboard focus where it was, such as
    // in the line list.
    button->setFocusPolicy(Qt::TabFocus);
    layout()->addWidget(button);
    return button;
}

void MainToolbar::setRunning(bool running)
{
    m_translate->setVisible(!running);
    m_stop->setVisible(running);
    // Going back to not running moves no focus here; MainWindow::setRunning returns it to the list
    // when needed.
    if (running)
        m_stop->setFocus();
}

void MainToolbar::setSettingsShown(bool shown)
{
    // setChecked does not emit clicked, so this never comes back as settingsClicked.
    m_settings->setChecked(shown);
}
