// Keys that work anywhere in the main window.
#include "app/windowkeys.h"

#include "app/pages/enginepage.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSet>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <numeric>

namespace {

// The Alt keys of text ("&File" gives f; "&&" is a plain ampersand).
void takeAltKeys(const QString &text, QSet<QChar> &keys)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            keys.insert(text[i + 1].toLower());
        ++i;
    }
}

// The Alt keys of the buttons and labelled fields under root.
QSet<QChar> altKeysUnder(const QWidget *root)
{
    QSet<QChar> keys;
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
        takeAltKeys(button->text(), keys);
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->buddy())
            takeAltKeys(label->text(), keys);
    }
    return keys;
}

// The position of the first letter of caption that taken leaves free, or -1.
qsizetype firstFreeLetter(const QString &caption, const QSet<QChar> &taken)
{
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&'))
            ++i;
        else if (caption[i].isLetterOrNumber() && !taken.contains(caption[i].toLower()))
            return i;
    }
    return -1;
}

} // namespace

WindowKeys::WindowKeys(QMainWindow &window, QTabWidget *tabs, const QWidget *toolbar)
    : QObject(&window)
    , m_window(window)
    , m_tabs(tabs)
    , m_toolbar(toolbar)
{
    // Window-wide actions come before the focused control's own keys, so a
    // picker does not take Ctrl+PgDn as "next entry" and the focus chain
    // does not take Ctrl+Tab.
    const auto addKeys = [this](const QList<QKeySequence> &keys, int step) {
        auto *action = new QAction(&m_window);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, step] { switchTab(step); });
        m_window.addAction(action);
    };
    addKeys({ QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Tab) }, 1);
    addKeys({ QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                QKeySequence(Qt::CTRL | Qt::Key_Backtab) },
        -1);
}

void WindowKeys::addEditKeys(QWidget *list)
{
    auto *edit = new QAction(list);
    edit->setShortcuts(
        { QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });
    edit->setShortcutContext(Qt::WidgetShortcut);
    connect(edit, &QAction::triggered, this, &WindowKeys::editRequested);
    list->addAction(edit);
}

void WindowKeys::switchTab(int step)
{
    const int count = m_tabs->count();
    m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + count) % count);
    // The keyboard follows into the list of the tab now shown.
    if (auto *page = qobject_cast<EnginePage *>(m_tabs->currentWidget()))
        page->view()->setFocus();
}

void WindowKeys::giveTabsAltKeys(const QStringList &plainCaptions)
{
    // A tab's Alt key is a letter of its caption that the menu titles, the
    // toolbar, its own page and the other tabs do not take, and where one is
    // left, that no other page takes either (a page's keys are live while
    // its tab shows).
    QSet<QChar> windowKeys = altKeysUnder(m_toolbar);
    for (const QAction *menu : m_window.menuBar()->actions())
        takeAltKeys(menu->text(), windowKeys);
    QList<QSet<QChar>> pageKeys;
    QSet<QChar> anyPageKeys;
    for (int tab = 0; tab < m_tabs->count(); ++tab) {
        pageKeys.append(altKeysUnder(m_tabs->widget(tab)));
        anyPageKeys.unite(pageKeys.constLast());
    }
    QStringList captions;
    for (const QString &caption : plainCaptions)
        captions.append(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
    captions.resize(m_tabs->count());

    // The tab with the fewest letters to choose from chooses first.
    const auto choices = [&](int tab) {
        QSet<QChar> free;
        for (const QChar c : std::as_const(captions[tab])) {
            if (c.isLetterOrNumber() && !windowKeys.contains(c.toLower())
                && !pageKeys[tab].contains(c.toLower()))
                free.insert(c.toLower());
        }
        return free.size();
    };
    QList<int> order(m_tabs->count());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return choices(a) < choices(b); });
    QSet<QChar> tabKeys;
    for (const int tab : std::as_const(order)) {
        // Best a letter no control of any page has; then one its own page
        // leaves free; last one only the menus, toolbar and tabs leave.
        const QSet<QChar> always = windowKeys + tabKeys;
        qsizetype at = firstFreeLetter(captions[tab], always + pageKeys[tab] + anyPageKeys);
        if (at < 0)
            at = firstFreeLetter(captions[tab], always + pageKeys[tab]);
        if (at < 0)
            at = firstFreeLetter(captions[tab], always);
        if (at >= 0) {
            tabKeys.insert(captions[tab][at].toLower());
            captions[tab].insert(at, QLatin1Char('&'));
        }
    }
    for (int tab = 0; tab < m_tabs->count(); ++tab)
        m_tabs->setTabText(tab, captions[tab]);
}
