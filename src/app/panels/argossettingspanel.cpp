// Argos Translate's settings panel.
#include "app/panels/argossettingspanel.h"

#include "app/pipinstalldialog.h"
#include "app/startuppaths.h"
#include "buildconfig.h"
#include "core/settings.h"
#include "desktop/desktop.h"
#include "engines/argos/argosengine.h"
#include "engines/argos/argosmodels.h"
#include "engines/argos/pythonenv.h"
#include "engines/argos/pythonsearch.h"
#include "engines/translationengine.h"
#include "i18n/textlookup.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A reference to the engine's own setting name, so the field, the stored value and the engine read
// one key.
const QString &PythonKey = ArgosEngine::PythonFolderSetting;

} // namespace

ArgosSettingsPanel::ArgosSettingsPanel(const EngineDescriptor &engine, QWidget *parent)
    : EngineSettingsPanel(engine, QStringLiteral("Argos Translate"), parent)
{
    // Made first so the lambda can use it, but placed last, on row 4 under the note.
    auto *help = new QPushButton(TextLookup::text(QStringLiteral("Ho&w to configure Argos Translate")), this);
    help->setObjectName(QStringLiteral("argosHelpButton"));
    connect(help, &QPushButton::clicked, this,
        [this] { openUrlOrShowAddress(window(), QUrl(QStringLiteral(LUMACUE_HOWTO_URL))); });

    auto *label = new QLabel(TextLookup::text(QStringLiteral(
                                 "Python &Directory: (a Python 3 virtual environment with Argos Translate)")),
        this);
    label->setWordWrap(true);
    grid()->addWidget(label, 1, 0, 1, 3);
    // The field spans columns 0 and 1 of row 2, leaving column 2 for the Change... button.
    m_editPython = new QLineEdit(this);
    m_editPython->setObjectName(QStringLiteral("pythonFolderEdit"));
    m_editPython->setPlaceholderText(
        TextLookup::text(QStringLiteral("Folder of a Python environment with argostranslate")));
    label->setBuddy(m_editPython);
    grid()->addWidget(m_editPython, 2, 0, 1, 2);
    auto *change = new QPushButton(TextLookup::text(QStringLiteral("&Change...")), this);
    change->setObjectName(QStringLiteral("choosePythonFolderButton"));
    grid()->addWidget(change, 2, 2);
    // Plain text, so a folder name is shown as it is; choosePythonFolder shows the note and the
    // text handler below hides it.
    m_pythonNote = new QLabel(this);
    m_pythonNote->setObjectName(QStringLiteral("pythonFolderNote"));
    m_pythonNote->setWordWrap(true);
    m_pythonNote->setTextFormat(Qt::PlainText);
    m_pythonNote->hide();
    grid()->addWidget(m_pythonNote, 3, 0, 1, 3);
    grid()->addWidget(help, 4, 0, 1, 1, Qt::AlignLeft);
    connect(change, &QPushButton::clicked, this, &ArgosSettingsPanel::choosePythonFolder);
    // Every change, whether typed, chosen or set by startUp, is reported under PythonKey
    // untrimmed; only the interpreter check trims it.
    connect(m_editPython, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The note about a folder that was no environment is past once the
        // field names one, typed or chosen.
        if (!m_pythonNote->isHidden() && QFileInfo(PythonEnv::interpreter(text.trimmed())).isExecutable())
            m_pythonNote->hide();
        emit settingEdited(PythonKey, text);
    });
    addSharedRows();
}

ArgosSettingsPanel::~ArgosSettingsPanel() = default;

void ArgosSettingsPanel::startUp(const StartupPaths &paths, const Settings &settings)
{
    // Setting the text fires the change handler, which writes the value
    // back: a folder the search found is stored.
    if (const auto v = settings.stored(PythonKey))
        m_editPython->setText(*v);
    // The search injected through paths is used when set, otherwise findPythonFolder; what it
    // returns is stored through the change handler like any edit.
    if (m_editPython->text().isEmpty())
        m_editPython->setText(paths.pythonSearch ? paths.pythonSearch() : findPythonFolder());
}

void ArgosSettingsPanel::fillValues(EngineSettings &settings) const
{
    // The field text goes in as it stands, untrimmed.
    settings.values.insert(PythonKey, m_editPython->text());
}

QWidget *ArgosSettingsPanel::fieldFor(const QString &key) const
{
    return key == PythonKey ? m_editPython : nullptr;
}

void ArgosSettingsPanel::choosePythonFolder()
{
    // The dialog opens where pythonFolderBrowseStart points for the current text; an empty answer
    // leaves the field and the note as they were.
    const QString folder = Desktop::instance().existingDirectory(window(),
        TextLookup::text(QStringLiteral("Choose the Python environment folder")),
        pythonFolderBrowseStart(m_editPython->text()));
    if (folder.isEmpty())
        return;
    // A folder without an interpreter is no Python environment: say what one
    // holds instead of taking it.
    if (!QFileInfo(PythonEnv::interpreter(folder)).isExecutable()) {
        // The note gives the folder in native separators and the interpreter path relative to it,
        // so an interpreter at <folder>/bin/python3 shows as bin/python3.
        m_pythonNote->setText(TextLookup::text(
            QStringLiteral("%1 is not a Python environment: it has no %2. "
                           "Choose the folder of a Python 3 virtual environment "
                           "(made with \"python3 -m venv\"), the folder that holds bin/python3."))
                                  .arg(QDir::toNativeSeparators(folder),
                                      QDir(folder).relativeFilePath(PythonEnv::interpreter(folder))));
        m_pythonNote->show();
        return;
    }
    m_pythonNote->hide();
    // An accepted folder is stored in native separators; setText fires the change handler, which
    // emits settingEdited.
    m_editPython->setText(QDir::toNativeSeparators(folder));
}

bool ArgosSettingsPanel::handleProblem(const SettingsProblem &problem)
{
    // Only PackageMissing is handled here; false leaves any other problem to the caller.
    if (problem.kind != SettingsProblem::Kind::PackageMissing)
        return false;
    // Button 0 is Yes; the folder in the question is trimmed, and nothing is installed unless Yes
    // is chosen.
    const int answer = Desktop::instance().message(window(), Desktop::Icon::Question,
        TextLookup::text(problem.captionKey),
        TextLookup::text(QStringLiteral("Install Argos Translate into %1 with pip? This downloads several "
                                        "hundred megabytes and needs an internet connection."))
            .arg(QDir::toNativeSeparators(m_editPython->text().trimmed())),
        { TextLookup::text(QStringLiteral("Yes")), TextLookup::text(QStringLiteral("No")) });
    // pip's output shows in a window of its own; the user starts the run
    // again once the installation has finished.
    if (answer == 0)
        showPipInstallation(PythonEnv::programsFolder(m_editPython->text()), window());
    // True for any answer, so the caller treats the problem as dealt with.
    return true;
}

bool ArgosSettingsPanel::handleLineFailure(const QString &boxText)
{
    // A language pair without an installed model: say which, and offer to
    // install it in the same window as pip.
    const std::optional<MissingArgosModel> missing = ArgosModels::missingModelIn(boxText);
    // If the box text names no missing model, false leaves the failure to the caller.
    if (!missing)
        return false;
    // The text shows the command that will run; a package name X reads as "argospm install X".
    const int answer = Desktop::instance().message(window(), Desktop::Icon::Warning,
        TextLookup::text(QStringLiteral("WARNING")),
        missing->message + QStringLiteral("\n\n")
            + TextLookup::text(QStringLiteral("Install downloads it with %1 (an internet connection is "
                                              "needed once; translating stays offline)."))
                  .arg(QStringLiteral("argospm install ") + missing->packageName),
        { TextLookup::text(QStringLiteral("Install")), TextLookup::text(QStringLiteral("Close")) });
    // Button 0 is Install and hands the environment's programs folder and the missing model over;
    // Close only dismisses, but true is still returned.
    if (answer == 0)
        showModelInstallation(PythonEnv::programsFolder(m_editPython->text()), *missing, window());
    return true;
}
