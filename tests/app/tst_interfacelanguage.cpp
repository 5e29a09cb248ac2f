// Every text the main window and its dialogs show, under each shipped
// language: each is that language's translation of a text the sources look
// up, or data (a name, a number, a file, a language from a table); and the
// Alt keys of one window, menu or dialog differ, and none is lost in
// translation.
#include "about/aboutdialog.h"
#include "app/editlinedialog.h"
#include "app/feedbackdialog.h"
#include "app/mainwindow.h"
#include "app/pages/enginepage.h"
#include "app/pipinstalldialog.h"
#include "app/updatepopup.h"
#include "core/appinfo.h"
#include "engines/argos/argosmodels.h"
#include "engines/enginedescriptor.h"
#include "engines/engineregistry.h"
#include "engines/translationrun.h"
#include "i18n/sourcetexts.h"
#include "i18n/textlookup.h"
#include "subtitles/linelistmodel.h"
#include "support/fakedesktop.h"
#include "support/windowtestsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// One text on the screen and where it is.
struct ShownText
{
    QString place;
    QString text;
};

// The controls that share Alt keys: a window (one tab of it at a time), a
// menu, a dialog.
struct KeyScope
{
    QString name;
    QList<ShownText> controls;
};

struct InterfaceWalk
{
    QList<ShownText> texts;
    QList<KeyScope> scopes;
    QStringList failures; // what kept the walk from seeing everything
};

// The Alt key of a caption: the letter after a single '&' ("&&" is an '&').
QChar altKey(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        // As Qt makes a shortcut of it: by upper case, so that the Turkish
        // dotless and dotted i are Alt+I both.
        if (text[i + 1] != u'&')
            return text[i + 1].toUpper();
        ++i;
    }
    return {};
}

QString withoutAltKey(const QString &text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        plain.append(text[i]);
    }
    return plain;
}

// Where an object is, the same in every language: object names where
// given, else the class and its place among siblings of that class.
QString placeOf(const QObject *object, const QObject *root)
{
    QStringList parts;
    for (const QObject *o = object; o && o != root; o = o->parent()) {
        if (!o->objectName().isEmpty()) {
            parts.prepend(o->objectName());
            continue;
        }
        int index = 0;
        if (o->parent()) {
            for (const QObject *sibling : o->parent()->children()) {
                if (sibling == o)
                    break;
                if (sibling->metaObject() == o->metaObject())
                    ++index;
            }
        }
        parts.prepend(
            QStringLiteral("%1#%2").arg(QString::fromLatin1(o->metaObject()->className())).arg(index));
    }
    parts.prepend(root->objectName().isEmpty() ? QString::fromLatin1(root->metaObject()->className())
                                               : root->objectName());
    return parts.join(u'/');
}

// A control whose caption may carry an Alt key.
bool takesAltKey(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->buddy() != nullptr;
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return !button->text().isEmpty() && !w->parentWidget()->inherits("QTabBar");
    return false;
}

class Walker
{
public:
    explicit Walker(InterfaceWalk &walk)
        : m_walk(walk)
    { }

    void add(const QString &place, const QString &text)
    {
        if (!text.trimmed().isEmpty())
            m_walk.texts.append({ place, text });
    }

    // Every shown widget of root and what it says; the controls that take
    // an Alt key go into scope.
    void widgets(QWidget *root, KeyScope &scope)
    {
        addWidget(root, root, scope);
        for (QWidget *w : root->findChildren<QWidget *>()) {
            if (w->isWindow() || !w->isVisibleTo(root))
                continue;
            addWidget(w, root, scope);
        }
    }

    void menu(QMenu *menu, const QObject *root)
    {
        KeyScope scope { placeOf(menu, root), {} };
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const QString place = placeOf(menu, root) + u'/'
                + (action->objectName().isEmpty() ? withoutAltKey(action->text()) : action->objectName());
            addAction(action, place);
            if (!action->text().isEmpty() && !action->menu())
                scope.controls.append({ place, action->text() });
            if (action->menu())
                scope.controls.append({ place, action->menu()->title() });
        }
        m_walk.scopes.append(scope);
    }

    void message(const QString &place, const FakeDesktop::Message &message)
    {
        add(place + QStringLiteral(" caption"), message.caption);
        add(place + QStringLiteral(" text"), message.text);
        KeyScope scope { place, {} };
        for (int i = 0; i < message.buttons.size(); ++i) {
            const QString buttonPlace = place + QStringLiteral(" button %1").arg(i);
            add(buttonPlace, message.buttons[i]);
            scope.controls.append({ buttonPlace, message.buttons[i] });
        }
        m_walk.scopes.append(scope);
    }

private:
    void addAction(QAction *action, const QString &place)
    {
        add(place, action->text());
        // Qt makes a tool tip of the text when none is set.
        const QString automatic = withoutAltKey(action->text()).remove(QStringLiteral("...")).trimmed();
        if (action->toolTip() != automatic)
            add(place + QStringLiteral(" tooltip"), action->toolTip());
    }

    void addWidget(QWidget *w, QWidget *root, KeyScope &scope)
    {
        if (w->objectName().startsWith(QStringLiteral("qt_")))
            return; // Qt's own parts
        const QString place = placeOf(w, root);
        if (w->isWindow())
            add(place + QStringLiteral(" title"), w->windowTitle());
        add(place + QStringLiteral(" tooltip"), w->toolTip());
        add(place + QStringLiteral(" what's this"), w->whatsThis());
        if (auto *label = qobject_cast<QLabel *>(w)) {
            add(place, label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            add(place, button->text());
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            add(place, group->title());
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            add(place + QStringLiteral(" placeholder"), edit->placeholderText());
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
            add(place + QStringLiteral(" placeholder"), plain->placeholderText());
        } else if (auto *rich = qobject_cast<QTextEdit *>(w)) {
            add(place + QStringLiteral(" placeholder"), rich->placeholderText());
        } else if (auto *picker = qobject_cast<QComboBox *>(w)) {
            add(place + QStringLiteral(" placeholder"), picker->placeholderText());
            // What an editable picker holds is the user's or a server's.
            if (!picker->isEditable()) {
                for (int i = 0; i < picker->count(); ++i)
                    add(place + QStringLiteral(" item %1").arg(i), picker->itemText(i));
            }
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                add(place + QStringLiteral(" tab %1").arg(i), tabs->tabText(i));
                add(place + QStringLiteral(" tab %1 tooltip").arg(i), tabs->tabToolTip(i));
            }
            // Six tabs leave too few letters for each tab to keep clear of
            // every page: a tab's key keeps clear of the page it shows (and
            // of the menus, the toolbar and the other tabs: see walkMainWindow).
            if (tabs->currentIndex() >= 0)
                scope.controls.append({ place + QStringLiteral(" tab %1").arg(tabs->currentIndex()),
                    tabs->tabText(tabs->currentIndex()) });
        } else if (auto *header = qobject_cast<QHeaderView *>(w)) {
            if (header->model()) {
                for (int i = 0; i < header->count(); ++i)
                    add(place + QStringLiteral(" section %1").arg(i),
                        header->model()->headerData(i, header->orientation()).toString());
            }
        } else if (auto *bar = qobject_cast<QMenuBar *>(w)) {
            for (QAction *title : bar->actions()) {
                const QString titlePlace = place + u'/' + withoutAltKey(title->text());
                add(titlePlace, title->text());
                scope.controls.append({ titlePlace, title->text() });
            }
        }
        if (takesAltKey(w))
            scope.controls.append({ place,
                qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->text()
                                          : qobject_cast<QAbstractButton *>(w)->text() });
    }

    InterfaceWalk &m_walk;
};

// Which texts may be shown in one language: the translations of every text
// the sources look up, whole or with their %1 filled in.
class ShippedTexts
{
public:
    void build(const QStringList &keys)
    {
        m_exact.clear();
        m_patterns.clear();
        static const QRegularExpression placeholder(QStringLiteral("%[1-9s]"));
        static const QRegularExpression letter(QStringLiteral("\\p{L}"));
        for (const QString &key : keys) {
            const QString shown = withoutAltKey(TextLookup::text(key));
            m_exact.insert(shown);
            if (!shown.contains(placeholder))
                continue;
            QStringList parts = shown.split(placeholder);
            // A text of nothing but placeholders would let anything through.
            if (!parts.join(QString()).contains(letter))
                continue;
            for (QString &part : parts)
                part = QRegularExpression::escape(part);
            m_patterns.append(QRegularExpression(u'^' + parts.join(QStringLiteral("(.*)")) + u'$',
                QRegularExpression::DotMatchesEverythingOption));
        }
    }

    bool contains(const QString &text) const
    {
        const QString shown = withoutAltKey(text);
        if (m_exact.contains(shown))
            return true;
        for (const QRegularExpression &pattern : m_patterns) {
            if (pattern.match(shown).hasMatch())
                return true;
        }
        return false;
    }

private:
    QSet<QString> m_exact;
    QList<QRegularExpression> m_patterns;
};

// Data the program shows as it is in every language: names of the product
// and of services, numbers, files and addresses, and language names from
// the engines' tables, which carry their code ("German [de]").
bool isData(const QString &text, const QSet<QString> &names)
{
    static const QRegularExpression noLetter(QStringLiteral("^[^\\p{L}]*$"));
    static const QRegularExpression languageEntry(QStringLiteral("\\[[A-Za-z]{2,4}([_-][A-Za-z0-9]+)*\\]$"));
    static const QRegularExpression direction(
        QStringLiteral("^[a-z]{2,3}(_[A-Za-z]+)?-[a-z]{2,3}(_[A-Za-z]+)?$"));
    // A file, a folder, a web address, a version: one word with a dot or a slash.
    static const QRegularExpression fileOrAddress(QStringLiteral("^\\S*[./]\\S*$"));
    QString plain = withoutAltKey(text).trimmed();
    // A window's title starts with "*" while its list has unsaved changes.
    if (plain.startsWith(u'*'))
        plain.remove(0, 1);
    return plain.contains(noLetter) || names.contains(plain) || plain.contains(languageEntry)
        || plain.contains(direction) || plain.contains(fileOrAddress)
        || plain.startsWith(u'/'); // a command line
}

QStringList sourceTexts()
{
    QStringList keys;
    const QString sources = QStringLiteral(LUMACUE_SOURCE_DIR) + QStringLiteral("/src");
    QDirIterator files(sources, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QStringDecoder decoder(QStringConverter::Utf8);
        const Result<QList<LookedUpText>> found = lookedUpTexts(decoder(readBytes(path)));
        if (!found) {
            qWarning("%s: %s", qPrintable(path), qPrintable(found.error()));
            continue;
        }
        for (const LookedUpText &text : *found)
            keys.append(text.text);
    }
    keys.removeDuplicates();
    return keys;
}

QString shippedLanguages()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Languages");
}

// A program folder with the shipped language files, as installed.
void installLanguages(const TestFolders &folders)
{
    const QString target = folders.programFolder + QStringLiteral("Languages");
    QDir().mkpath(target);
    for (const QString &name : QDir(shippedLanguages()).entryList(QDir::Files))
        QFile::copy(shippedLanguages() + u'/' + name, target + u'/' + name);
}

void walkMainWindow(MainWindow &form, Walker &walker, InterfaceWalk &walk)
{
    auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("engineTabs"));
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        KeyScope scope { QStringLiteral("main window, tab ") + tabs->widget(tab)->objectName(), {} };
        walker.widgets(&form, scope);
        // Translate and Stop take turns in one place: both keep their key.
        for (QAbstractButton *button :
            form.findChild<QWidget *>(QStringLiteral("toolbar"))->findChildren<QAbstractButton *>()) {
            if (button->isHidden())
                scope.controls.append({ placeOf(button, &form), button->text() });
        }
        walk.scopes.append(scope);
    }
    KeyScope tabKeys { QStringLiteral("main window: menus, toolbar and tabs"), {} };
    for (QAction *title : form.menuBar()->actions())
        tabKeys.controls.append({ placeOf(title->menu(), &form), title->text() });
    for (QAbstractButton *button :
        form.findChild<QWidget *>(QStringLiteral("toolbar"))->findChildren<QAbstractButton *>())
        tabKeys.controls.append({ placeOf(button, &form), button->text() });
    for (int tab = 0; tab < tabs->count(); ++tab)
        tabKeys.controls.append({ QStringLiteral("tab %1").arg(tab), tabs->tabText(tab) });
    walk.scopes.append(tabKeys);
    for (QMenu *menu : form.findChildren<QMenu *>())
        walker.menu(menu, &form);
}

// What the window and its dialogs show in the language of uiLanguageId.
InterfaceWalk walkInterface(int uiLanguageId)
{
    InterfaceWalk walk;
    Walker walker(walk);
    TestFolders folders;
    installLanguages(folders);
    FakeDesktop desktop;
    // The window loads its language itself; nothing of an earlier one stays.
    TextLookup::reset();
    {
        MainWindow form(folders.paths(uiLanguageId));
        form.resize(900, 700);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            walk.failures.append(QStringLiteral("the main window was not shown"));
        for (EnginePage *page : form.pages())
            form.lineList(page->engine().id)->setLines({ QStringLiteral("Hello.") });
        walkMainWindow(form, walker, walk);
        form.findChild<QAction *>(QStringLiteral("settingsAction"))->trigger();
        walkMainWindow(form, walker, walk);

        // The check before a run, and what a run that cannot reach anything says.
        for (EnginePage *page : form.pages()) {
            const int before = int(desktop.messages.size());
            form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentWidget(page);
            form.findChild<QAction *>(QStringLiteral("translateAction"))->trigger();
            if (!QTest::qWaitFor([&form] { return !form.translationRun()->isRunning(); }, 30000))
                walk.failures.append(QStringLiteral("the run on %1 did not end").arg(page->engine().id));
            for (int i = before; i < desktop.messages.size(); ++i)
                walker.message(QStringLiteral("message on tab ") + page->engine().id, desktop.messages[i]);
            KeyScope scope { QStringLiteral("main window after a run on ") + page->engine().id, {} };
            walker.widgets(&form, scope);
        }

        form.lineView(u"argos")->selectRow(0);
        form.findChild<QAction *>(QStringLiteral("editAction"))->trigger();
        if (auto *edit = form.findChild<EditLineDialog *>()) {
            KeyScope scope { QStringLiteral("edit line dialog"), {} };
            walker.widgets(edit, scope);
            walk.scopes.append(scope);
            edit->reject();
        }

        // The question about unsaved work, answered Cancel.
        form.findChild<QTabWidget *>(QStringLiteral("engineTabs"))->setCurrentIndex(0);
        LineListModel *list = form.pages().first()->model();
        form.applyEdit(list, 0, QStringLiteral("Hello."), QStringLiteral("Hallo."));
        const int before = int(desktop.messages.size());
        desktop.messageAnswers.enqueue(2);
        form.close();
        for (int i = before; i < desktop.messages.size(); ++i)
            walker.message(QStringLiteral("save question"), desktop.messages[i]);
        // New's own question, and the one question about several lists.
        desktop.messageAnswers.enqueue(2);
        form.findChild<QAction *>(QStringLiteral("newAction"))->trigger();
        LineListModel *second = form.pages().at(1)->model();
        form.applyEdit(second, 0, QStringLiteral("Hello."), QStringLiteral("Hallo."));
        desktop.messageAnswers.enqueue(2);
        form.close();
        for (int i = before + 1; i < desktop.messages.size(); ++i)
            walker.message(QStringLiteral("save question %1").arg(i - before), desktop.messages[i]);
        desktop.messageAnswers.clear();
        desktop.messageAnswers.enqueue(1); // Discard, so the window may go
        form.close();
    }
    {
        AboutDialog about;
        about.show();
        KeyScope scope { QStringLiteral("about dialog"), {} };
        walker.widgets(&about, scope);
        walk.scopes.append(scope);
        for (QMenu *menu : about.findChildren<QMenu *>())
            walker.menu(menu, &about);
    }
    {
        FeedbackDialog feedback;
        feedback.show();
        KeyScope scope { QStringLiteral("feedback dialog"), {} };
        walker.widgets(&feedback, scope);
        walk.scopes.append(scope);
    }
    {
        UpdatePopup popup(QStringLiteral("2.7"), QString());
        popup.show();
        KeyScope scope { QStringLiteral("update popup"), {} };
        walker.widgets(&popup, scope);
        walk.scopes.append(scope);
    }
    {
        // Installations that cannot start: every state of the window is text.
        const QString nowhere = folders.root.filePath(QStringLiteral("no-python"));
        auto *pip = showPipInstallation(nowhere, nullptr);
        QSignalSpy pipDone(pip, &PipInstallDialog::installFinished);
        KeyScope running { QStringLiteral("pip install dialog"), {} };
        walker.widgets(pip, running);
        if (pipDone.isEmpty() && !pipDone.wait(10000))
            walk.failures.append(QStringLiteral("pip did not fail to start"));
        walker.widgets(pip, running);
        walk.scopes.append(running);
        pip->close();

        MissingArgosModel model;
        model.fromCode = QStringLiteral("en");
        model.toCode = QStringLiteral("de");
        model.fromName = QStringLiteral("English");
        model.toName = QStringLiteral("German");
        model.packageName = QStringLiteral("translate-en_de");
        auto *argospm = showModelInstallation(nowhere, model, nullptr);
        QSignalSpy modelDone(argospm, &PipInstallDialog::installFinished);
        KeyScope models { QStringLiteral("model install dialog"), {} };
        walker.widgets(argospm, models);
        if (modelDone.isEmpty() && !modelDone.wait(10000))
            walk.failures.append(QStringLiteral("argospm did not fail to start"));
        walker.widgets(argospm, models);
        walk.scopes.append(models);
        argospm->close();
    }
    return walk;
}

} // namespace

class TestInterfaceLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { TextLookup::reset(); }
    void everyTextIsInTheLanguage_data();
    void everyTextIsInTheLanguage();
    void altKeysDoNotClash_data() { everyTextIsInTheLanguage_data(); }
    void altKeysDoNotClash();
    void toolbarCaptionsAreWhole_data() { everyTextIsInTheLanguage_data(); }
    void toolbarCaptionsAreWhole();

private:
    const InterfaceWalk &walkIn(int uiLanguageId);

    QStringList m_keys;
    QSet<QString> m_names;
    QHash<int, std::shared_ptr<InterfaceWalk>> m_walks;
};

void TestInterfaceLanguage::initTestCase()
{
    m_keys = sourceTexts();
    QVERIFY(m_keys.size() > 100);
    setAppInfo(programAppInfo());
    m_names = { appInfo().productName, appInfo().companyName,
        appInfo().companyName + QStringLiteral(" - ") + appInfo().productName };
    m_names.insert(appInfo().productName + u' ' + appInfo().versionText);
    // A service's name is a name, unless the sources look it up: then its
    // words are to be translated.
    for (const EngineDescriptor *engine : registeredEngines()) {
        if (!m_keys.contains(engine->displayName))
            m_names.insert(engine->displayName);
        // "Argos Translate (Offline)" names the service "Argos Translate".
        m_names.insert(engine->displayName.section(QStringLiteral(" ("), 0, 0));
    }
}

const InterfaceWalk &TestInterfaceLanguage::walkIn(int uiLanguageId)
{
    if (!m_walks.contains(uiLanguageId))
        m_walks.insert(uiLanguageId, std::make_shared<InterfaceWalk>(walkInterface(uiLanguageId)));
    return *m_walks.value(uiLanguageId);
}

void TestInterfaceLanguage::everyTextIsInTheLanguage_data()
{
    QTest::addColumn<int>("uiLanguageId");
    QTest::newRow("English") << 1033;
    QTest::newRow("German") << 1031;
    QTest::newRow("Turkish") << 1055;
}

void TestInterfaceLanguage::everyTextIsInTheLanguage()
{
    QFETCH(int, uiLanguageId);
    const InterfaceWalk &walk = walkIn(uiLanguageId);
    QVERIFY2(walk.failures.isEmpty(), qPrintable(walk.failures.join(u'\n')));
    QVERIFY(walk.texts.size() > 100);

    QVERIFY(TextLookup::load(shippedLanguages(), uiLanguageId).ok());
    ShippedTexts shipped;
    shipped.build(m_keys);
    QStringList untranslated;
    QSet<QString> seen;
    for (const ShownText &shown : walk.texts) {
        const QString plain = Qt::mightBeRichText(shown.text)
            ? QTextDocumentFragment::fromHtml(shown.text).toPlainText()
            : shown.text;
        if (isData(plain, m_names) || shipped.contains(shown.text) || shipped.contains(plain))
            continue;
        // A message of several paragraphs, each looked up on its own.
        const QStringList paragraphs = plain.split(QRegularExpression(QStringLiteral("\r\r|\n\n")));
        if (paragraphs.size() > 1
            && std::all_of(paragraphs.cbegin(), paragraphs.cend(), [&](const QString &paragraph) {
                   return isData(paragraph, m_names) || shipped.contains(paragraph);
               }))
            continue;
        if (!seen.contains(shown.text)) // once per text, with the first place it shows
            untranslated.append(QStringLiteral("%1: \"%2\"").arg(shown.place, shown.text));
        seen.insert(shown.text);
    }
    // QtTest shortens a long message: each text on a line of its own.
    for (const QString &text : std::as_const(untranslated))
        qWarning().noquote() << "not in the language:" << text;
    QVERIFY2(untranslated.isEmpty(),
        qPrintable(
            QStringLiteral("%1 texts are not in the language file's words, first: ").arg(untranslated.size())
            + untranslated.value(0)));
}

void TestInterfaceLanguage::altKeysDoNotClash()
{
    QFETCH(int, uiLanguageId);
    const InterfaceWalk &walk = walkIn(uiLanguageId);
    // Where English has an Alt key, every language has one.
    QSet<QString> keyedInEnglish;
    for (const KeyScope &scope : walkIn(1033).scopes) {
        for (const ShownText &control : scope.controls) {
            if (!altKey(control.text).isNull())
                keyedInEnglish.insert(scope.name + u'|' + control.place);
        }
    }
    QVERIFY(!keyedInEnglish.isEmpty());
    QStringList problems;
    for (const KeyScope &scope : walk.scopes) {
        QHash<QChar, ShownText> taken;
        for (const ShownText &control : scope.controls) {
            const QChar key = altKey(control.text);
            if (key.isNull()) {
                if (keyedInEnglish.contains(scope.name + u'|' + control.place))
                    problems.append(QStringLiteral("%1: \"%2\" has no Alt key (%3)")
                                        .arg(scope.name, control.text, control.place));
                continue;
            }
            // A control seen twice (before and after a change) is one control.
            if (taken.contains(key) && taken.value(key).place != control.place) {
                problems.append(QStringLiteral("%1: \"%2\" and \"%3\" share Alt+%4")
                                    .arg(scope.name, taken.value(key).text, control.text, key.toUpper()));
            }
            taken.insert(key, control);
        }
    }
    problems.removeDuplicates();
    for (const QString &problem : std::as_const(problems))
        qWarning().noquote() << "Alt key:" << problem;
    QVERIFY2(problems.isEmpty(),
        qPrintable(
            QStringLiteral("%1 problems with Alt keys, first: ").arg(problems.size()) + problems.value(0)));
}

// A caption too long for its button is cut short in the middle
// ("Eins...ngen"): each button is as wide as its caption asks.
void TestInterfaceLanguage::toolbarCaptionsAreWhole()
{
    QFETCH(int, uiLanguageId);
    TestFolders folders;
    installLanguages(folders);
    FakeDesktop desktop;
    TextLookup::reset();
    MainWindow form(folders.paths(uiLanguageId));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QList<QToolButton *> buttons
        = form.findChild<QWidget *>(QStringLiteral("toolbar"))->findChildren<QToolButton *>();
    QVERIFY(!buttons.isEmpty());
    for (QToolButton *button : buttons)
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
}

LUMACUE_WINDOW_TEST_MAIN(TestInterfaceLanguage)
#include "tst_interfacelanguage.moc"
